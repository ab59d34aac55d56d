/*
 * Checks how names are trimmed at both ends, lowercased without regard to a locale, and normalized
 * by doing both. Each step has its own table of UTF-8 texts, and the last test shows the combined
 * result on a few names.
 */
#include "KivMacHelper/text/names.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv::text {
namespace {

using namespace std::string_literals;

// In "\x1FX" the escape ends at X, which is no hex digit, so the text is the control U+001F
// followed by X. The s suffix keeps the NUL at the end of that row, which must survive the
// trimming too.
TEST(Names, TrimsUnicodeWhitespaceAndLineBreaksAtBothEnds) {
    const struct {
        const char* what;
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"nothing to trim", "Safari", "Safari"},
        {"ASCII blanks and line breaks", " \t\r\n\v\fSafari \n", "Safari"},
        {"no-break and ideographic spaces", "\u00A0\u3000Mail\u2003", "Mail"},
        {"NEL, line and paragraph separators", "\u0085\u2028Notes\u2029", "Notes"},
        {"inner blanks stay", " Visual  Studio\u00A0Code\n", "Visual  Studio\u00A0Code"},
        {"only blanks", " \u3000\n", ""},
        {"empty", "", ""},
        {"format characters are not blanks", "\u200BX\uFEFF", "\u200BX\uFEFF"},
        {"other controls are not blanks", "\x1FX\0"s, "\x1FX\0"s},
        {"non-ASCII at the edges", " \u5FAE\u4FE1 ", "\u5FAE\u4FE1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmedWhitespaceAndNewlines(c.text), c.trimmed) << c.what;
    }
}

// Lowercasing can change the byte length in both directions: U+0130 grows from two bytes to three
// as i plus U+0307, while the Kelvin sign shrinks from three to one. An implementation cannot
// overwrite the text in place byte for byte.
TEST(Names, LowercasesWithTheDefaultUnicodeMapping) {
    const struct {
        const char* what;
        std::string text;
        std::string lower;
    } cases[] = {
        {"ASCII", "Google Chrome 2", "google chrome 2"},
        {"dotted capital I keeps its dot", "\u0130stanbul", "i\u0307stanbul"},
        {"dotless i and plain I are not Turkish-mapped", "I\u0131", "i\u0131"},
        {"Latin-1 and Greek", "\u00C9T\u00C9 \u0391\u0392\u0393",
         "\u00E9t\u00E9 \u03B1\u03B2\u03B3"},
        {"Cyrillic", "\u041C\u041E\u0421\u041A\u0412\u0410",
         "\u043C\u043E\u0441\u043A\u0432\u0430"},
        {"titlecase digraph", "\u01C5", "\u01C6"},
        {"capital sharp s", "\u1E9E", "\u00DF"},
        {"Kelvin sign", "\u212A", "k"},
        {"astral (Deseret)", "\U00010400", "\U00010428"},
        {"CJK has no case", "\u5FAE\u4FE1", "\u5FAE\u4FE1"},
        {"NUL stays", "A\0B"s, "a\0b"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lowercased(c.text), c.lower) << c.what;
    }
}

TEST(Names, NormalizedNameTrimsThenLowercases) {
    EXPECT_EQ(normalizedName("  Visual Studio Code\n"), "visual studio code");
    EXPECT_EQ(normalizedName("\u3000\u0130NFO\u2029"), "i\u0307nfo");
    EXPECT_EQ(normalizedName(" \u5FAE\u4FE1 "), "\u5FAE\u4FE1");
    EXPECT_EQ(normalizedName("\t\n"), "");
}

}  // namespace
}  // namespace kiv::text
