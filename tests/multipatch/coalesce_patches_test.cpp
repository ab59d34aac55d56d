/*
 * Checks that coalescePatchesForKeynav merges a list of patches into one patch reaching from the
 * first edit to the last, with the unchanged characters in between copied into the inserted text.
 * One table drives the test, and each row compares the whole resulting patch.
 */
#include "KivMacHelper/multipatch/coalesce_patches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multipatch/patch_testing.h"

namespace kiv::multipatch {
namespace {

struct Case {
    const char* name;
    std::string previous;
    std::vector<MultiPatch> patches;
    MultiPatch expected;
};

TEST(CoalescePatchesForKeynav, MergesPatchesIntoOneWindow) {
    const std::string thumbsUpMediumSkin = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    // A patch ends with its end position in the next text, then in the previous one. In "two
    // words" the window runs from 8 - 2 = 6 to 11, deleting 5 and inserting "the" + "r" + "e".
    const std::vector<Case> cases = {
        {"two words", "hello world", {{2, "the", 9, 8}, {2, "e", 11, 11}}, {5, "there", 11, 11}},
        {"gap kept and insertion at the end",
         "I saw a cat",
         {{1, "the", 9, 7}, {0, "s", 14, 11}},
         {5, "the cats", 14, 11}},
        {"gap of a multi-code-point character",
         "x" + thumbsUpMediumSkin + "y",
         {{1, "z", 1, 1}, {1, "w", 3, 3}},
         {3, "z" + thumbsUpMediumSkin + "w", 3, 3}},
        {"three patches with a pure deletion",
         "abcdefg",
         {{1, "", 1, 2}, {1, "X", 3, 4}, {0, "YZ", 7, 6}},
         {5, "cXefYZ", 7, 6}},
        {"empty list", "anything", {}, {0, "", 0, 0}},
        {"one patch comes back unchanged", "abc", {{1, "x", 2, 2}}, {1, "x", 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(coalescePatchesForKeynav(c.previous, c.patches), c.expected);
    }
}

}  // namespace
}  // namespace kiv::multipatch
