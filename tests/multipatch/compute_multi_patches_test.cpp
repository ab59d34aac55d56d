/*
 * Compares computeMultiPatches with a table of fixed answers, each row giving a previous text, a
 * next text and the exact patches between them. The rows pin which of several possible answers is
 * chosen, what counts as one character, that canonically equivalent spellings need no patch, and
 * the size above which the middle is replaced whole. Each result is then also checked against its
 * two texts by patchViolation, independently of the expected patches.
 */
#include "KivMacHelper/multipatch/compute_multi_patches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multipatch/patch_testing.h"

namespace kiv::multipatch {
namespace {

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) {
        out += piece;
    }
    return out;
}

struct Case {
    const char* name;
    std::string previous;
    std::string next;
    std::vector<MultiPatch> expected;
};

TEST(ComputeMultiPatches, GivesTheExpectedPatches) {
    // One character can span several code points: a thumbs up with its skin tone, the two regional
    // indicators of a flag, or e with a combining acute. Counts and positions in the patches take
    // each of these as 1, however many bytes it has.
    const std::string thumbsUp = "\xF0\x9F\x91\x8D";
    const std::string mediumSkinTone = "\xF0\x9F\x8F\xBD";
    const std::string eAcute = "\xC3\xA9";
    const std::string eCombiningAcute = "e\xCC\x81";
    const std::string flagFrance = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    const std::string flagGermany = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";

    // For "saturday" to "sunday", "at" is deleted after the shared "s" (ending at 1 in next, 3 in
    // previous), "u" is kept, and "r" becomes "n" (ending at 3 and 5). Around the limit, middles
    // of 400 and 500 characters (product 200,000) are aligned, while 500 and 401 (product 200,500)
    // give one patch.
    const std::vector<Case> cases = {
        {"one replaced character", "abc", "axc", {{1, "x", 2, 2}}},
        {"swap keeps the later character", "ab", "ba", {{1, "", 0, 1}, {0, "a", 2, 2}}},
        {"inner swap", "abcd", "acbd", {{1, "", 1, 2}, {0, "b", 3, 3}}},
        {"spelling fix moves the i", "recieve", "receive", {{1, "", 3, 4}, {0, "i", 5, 5}}},
        {"deletion and replacement", "saturday", "sunday", {{2, "", 1, 3}, {1, "n", 3, 5}}},
        {"two separate changes", "cold", "bolt", {{1, "b", 1, 1}, {1, "t", 4, 4}}},
        {"words", "I saw a cat", "I saw the cats", {{1, "the", 9, 7}, {0, "s", 14, 11}}},
        {"two words", "hello world", "hello there", {{2, "the", 9, 8}, {2, "e", 11, 11}}},
        {"prefix wins over suffix when shrinking", "aaa", "aa", {{1, "", 2, 3}}},
        {"prefix wins over suffix when growing", "aa", "aaa", {{0, "a", 3, 2}}},
        {"empty previous", "", "xyz", {{0, "xyz", 3, 0}}},
        {"empty next", "abc", "", {{3, "", 0, 3}}},
        {"equal texts", "same text", "same text", {}},
        {"both empty", "", "", {}},
        {"canonically equivalent texts", "caf" + eAcute, "caf" + eCombiningAcute, {}},
        {"canonically equivalent middles",
         "x" + eAcute + eAcute + "y",
         "x" + eCombiningAcute + eCombiningAcute + "y",
         {}},
        {"KELVIN SIGN equals K", "\xE2\x84\xAA", "K", {}},
        {"equivalent characters belong to the common prefix",
         "\xE2\x84\xAA"
         "KK",
         "KK",
         {{1, "", 2, 3}}},
        {"equivalent characters lead the prefix into the unchanged end",
         eAcute + "zz",
         eCombiningAcute + "zzzz",
         {{0, "zz", 5, 3}}},
        {"equivalent characters are kept", eAcute + "!", eCombiningAcute + "?", {{1, "?", 2, 2}}},
        {"skin tone is part of the character",
         "a" + thumbsUp + mediumSkinTone + "b",
         "a" + thumbsUp + "b",
         {{1, thumbsUp, 2, 2}}},
        {"a flag is one character",
         "x" + flagFrance + "y",
         "x" + flagGermany + "y",
         {{1, flagGermany, 2, 2}}},
        {"CR LF is one character", "a\r\nb", "a\nb", {{1, "\n", 2, 2}}},
        // The middles share their inner characters, so only the limit keeps them from being
        // aligned.
        {"product 200 500 gives the whole middle",
         "b" + repeated("a", 498) + "b",
         "c" + repeated("a", 399) + "c",
         {{500, "c" + repeated("a", 399) + "c", 401, 500}}},
        {"product 200 500 with the longer next",
         "b" + repeated("a", 399) + "b",
         "c" + repeated("a", 498) + "c",
         {{401, "c" + repeated("a", 498) + "c", 500, 401}}},
        {"product 200 000 is still aligned",
         "b" + repeated("a", 398) + "b",
         "c" + repeated("a", 498) + "c",
         {{1, "c", 1, 1}, {1, repeated("a", 100) + "c", 500, 400}}},
        {"whole middle counts characters, not bytes",
         repeated(thumbsUp + mediumSkinTone, 500),
         repeated(eCombiningAcute, 401),
         {{500, repeated(eCombiningAcute, 401), 401, 500}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MultiPatch> patches = computeMultiPatches(c.previous, c.next);
        EXPECT_EQ(patches, c.expected);
        // An empty string means that no violation was found. A row whose expected patches do not
        // fit its own texts therefore fails here even when the computation agrees with the row.
        EXPECT_EQ(testing::patchViolation(c.previous, c.next, patches), "");
    }
}

}  // namespace
}  // namespace kiv::multipatch
