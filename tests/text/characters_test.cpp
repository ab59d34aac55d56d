/*
 * Runs tables of UTF-8 texts through the splitting and canonical-equivalence functions and
 * compares the results with hand-written ones. For splitting, splitCharacters and characterCount
 * must agree on each row, and the returned pieces are checked by address as well as by content.
 * For equivalence, canonicallyEqual is asked in both orders and must give the same verdict as a
 * comparison of the two canonicalForm results. The tests share no state, so they can run in any
 * order.
 */
#include "KivMacHelper/text/characters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv::text {
namespace {

using namespace std::string_literals;

// The text is a std::string and not a char pointer because some rows hold a NUL. Built with the s
// suffix, such a row keeps its full length; a pointer would end it at the first NUL.
struct SplitCase {
    const char* what;
    std::string text;
    std::vector<std::string> characters;
};

TEST(Characters, SplitsIntoExtendedGraphemeClusters) {
    const SplitCase cases[] = {
        {"empty", "", {}},
        {"ASCII", "abc", {"a", "b", "c"}},
        {"CR LF is one character, CR CR and LF CR are not",
         "a\r\n\r\r\n\rb\n\n",
         {"a", "\r\n", "\r", "\r\n", "\r", "b", "\n", "\n"}},
        {"NUL is a character of its own, even before a combining mark",
         "a\0b\0\u0301"s,
         {"a", "\0"s, "b", "\0"s, "\u0301"}},
        {"e + combining acute", "xe\u0301y", {"x", "e\u0301", "y"}},
        {"stacked combining marks", "a\u0323\u0307\u0308", {"a\u0323\u0307\u0308"}},
        {"Hangul jamo L V T", "\u1100\u1161\u11A8\u1100", {"\u1100\u1161\u11A8", "\u1100"}},
        {"precomposed LV syllable + T", "\uAC00\u11A8", {"\uAC00\u11A8"}},
        {"family: emoji joined by ZWJ",
         "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466!",
         {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", "!"}},
        {"skin tone modifier",
         "\U0001F44D\U0001F3FD\U0001F44D",
         {"\U0001F44D\U0001F3FD", "\U0001F44D"}},
        {"regional indicators pair up from the left",
         "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EF",
         {"\U0001F1EB\U0001F1F7", "\U0001F1E9\U0001F1EA", "\U0001F1EF"}},
        {"regional indicator count restarts after another character",
         "\U0001F1EBa\U0001F1F7\U0001F1E9",
         {"\U0001F1EB", "a", "\U0001F1F7\U0001F1E9"}},
        {"ZWJ after a non-pictographic character does not join",
         "a\u200D\U0001F468",
         {"a\u200D", "\U0001F468"}},
        {"ZWJ sequence holding a reserved emoji code point",
         "\U0001F468\u200D\U0001FAFA\u200D\U0001F469",
         {"\U0001F468\u200D\U0001FAFA\u200D\U0001F469"}},
        {"reserved emoji code point takes a skin tone",
         "\U0001FAFA\U0001F3FD",
         {"\U0001FAFA\U0001F3FD"}},
        {"reserved default-ignorables break like controls",
         "e\u2065\u0301\U000E0002\u0301",
         {"e", "\u2065", "\u0301", "\U000E0002", "\u0301"}},
        {"prepend joins the next character, ASCII included",
         "\u0600ab\u0301",
         {"\u0600a", "b\u0301"}},
        {"spacing mark", "\u0915\u093F", {"\u0915\u093F"}},
    };
    for (const SplitCase& c : cases) {
        // The views point into c.text, which lives in the table for the whole loop; splitting a
        // temporary string here would leave them dangling.
        const std::vector<std::string_view> split = splitCharacters(c.text);
        EXPECT_EQ(std::vector<std::string>(split.begin(), split.end()), c.characters) << c.what;
        EXPECT_EQ(characterCount(c.text), c.characters.size()) << c.what;
        // The pieces are views into the text, back to back.
        const char* expectedStart = c.text.data();
        for (const std::string_view character : split) {
            EXPECT_EQ(character.data(), expectedStart) << c.what;
            expectedStart = character.data() + character.size();
        }
    }
}

// Three indicators make one pair and a single one, hence 2. If that odd one were remembered, the
// first indicator of the next text would complete its pair and the flag would be torn apart.
TEST(Characters, EachTextStartsWithAFreshState) {
    // An odd number of regional indicators must not shift the pairing of the next text.
    EXPECT_EQ(characterCount("\U0001F1EB\U0001F1F7\U0001F1E9"), 2u);
    EXPECT_EQ(characterCount("\U0001F1F7\U0001F1E9"), 1u);
}

TEST(Characters, LongTextSplitsLikeItsParts) {
    // The unit begins with a plain letter and ends with a complete flag, so nothing joins across
    // the seam between two copies and the counts simply multiply.
    const std::string unit = "ab\r\n\u00E9e\u0301\U0001F44D\U0001F3FD\u4E2D\U0001F1EB\U0001F1F7";
    // a, b, CR LF, e acute twice, thumbs up with skin tone, an ideograph, a flag.
    const std::size_t unitCharacters = 8;
    std::string text;
    // The unit is 28 bytes, so 1048576 / 28 gives 37449 copies and 299592 expected characters.
    const std::size_t repeats = (1u << 20) / unit.size();
    for (std::size_t i = 0; i < repeats; ++i) {
        text += unit;
    }
    EXPECT_EQ(characterCount(text), repeats * unitCharacters);
    EXPECT_EQ(splitCharacters(text).size(), repeats * unitCharacters);
}

// Marks of different combining classes may swap: the dot below (220) sorts before the dot above
// (230). Acute and grave are both 230, so their order carries meaning. U+11A7 sits just before the
// first trailing consonant and is the zero point of the Hangul arithmetic, which makes it easy to
// swallow as "no trailing consonant"; two rows guard against that.
TEST(Characters, CanonicalEquivalence) {
    const struct {
        const char* what;
        std::string a;
        std::string b;
        bool equal;
    } cases[] = {
        {"identical", "abc", "abc", true},
        {"different ASCII", "abc", "abd", false},
        {"precomposed and decomposed e acute", "caf\u00E9", "cafe\u0301", true},
        {"e and e acute differ", "cafe", "caf\u00E9", false},
        {"combining marks in either order of a different class", "a\u0323\u0307", "a\u0307\u0323",
         true},
        {"precomposed letter with a further mark", "\u1EA1\u0307", "a\u0323\u0307", true},
        {"marks of the same class keep their order", "a\u0301\u0300", "a\u0300\u0301", false},
        {"singleton decomposing to ASCII", "\u212A", "K", true},
        {"Hangul syllable + U+11A7 (not a trailing consonant)", "\uAC00\u11A7",
         "\u1100\u1161\u11A7", true},
        {"Hangul syllable + U+11A7 is not the syllable alone", "\uAC00\u11A7", "\uAC00", false},
        {"NUL inside, precomposed vs decomposed", "a\0\u00E9"s, "a\0e\u0301"s, true},
        {"text after a NUL counts", "a\0b"s, "a\0c"s, false},
        {"NUL is not the end of the text", "\u00E9\0b"s, "\u00E9"s, false},
        {"empty", "", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicallyEqual(c.a, c.b), c.equal) << c.what;
        EXPECT_EQ(canonicallyEqual(c.b, c.a), c.equal) << c.what;
        EXPECT_EQ(canonicalForm(c.a) == canonicalForm(c.b), c.equal) << c.what;
    }
}

// The forms are spelled out here because comparing two forms with each other would not notice an
// error common to both. U+1E0A shows both steps: it decomposes to D and U+0307, then U+0323 moves
// in front of U+0307 for its lower class.
TEST(Characters, CanonicalFormIsTheFullDecomposition) {
    const struct {
        std::string text;
        std::string form;
    } cases[] = {
        {"plain ASCII", "plain ASCII"},    {"\u00E9", "e\u0301"},
        {"\uAC01", "\u1100\u1161\u11A8"},  {"\uAC00\u11A7", "\u1100\u1161\u11A7"},
        {"\u1E0A\u0323", "D\u0323\u0307"}, {"\u00E9\0\u00E9"s, "e\u0301\0e\u0301"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicalForm(c.text), c.form);
    }
}

}  // namespace
}  // namespace kiv::text
