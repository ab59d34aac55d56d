#include "KivMacHelper/text/utf16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace kiv::text {
namespace {

using namespace std::string_literals;

TEST(Utf16, LengthCountsSurrogatePairsAsTwo) {
    const struct {
        std::string text;
        std::int64_t length;
    } cases[] = {
        {"", 0},           {"abc", 3},
        {"\0"s, 1},        {"\u00E9\u20AC", 2},  // two- and three-byte UTF-8, one unit each
        {"\U0001F600", 2}, {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 11},
        {"\U0010FFFF", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Length(c.text), c.length) << c.text;
    }
}

TEST(Utf16, ConvertsBothWays) {
    const std::string text = "a\0\u00E9\u20AC\U0001F600\uFFFF\U00010000\U0010FFFF"s;
    const std::u16string units = u"a\0\u00E9\u20AC\xD83D\xDE00\uFFFF\xD800\xDC00\xDBFF\xDFFF"s;
    EXPECT_EQ(toUtf16(text), units);
    EXPECT_EQ(fromUtf16(units), text);
    EXPECT_EQ(toUtf16(""), u"");
    EXPECT_EQ(fromUtf16(u""), "");
}

TEST(Utf16, RejectsUnpairedSurrogates) {
    const std::u16string cases[] = {
        u"a\xD83D",       // high surrogate at the end
        u"\xD83D!",       // high surrogate before a non-surrogate
        u"\xD83D\xD83D",  // two high surrogates
        u"a\xDE00",       // lone low surrogate
        u"\xDE00\xD83D",  // pair in the wrong order
    };
    for (const std::u16string& units : cases) {
        EXPECT_EQ(fromUtf16(units), std::nullopt);
    }
    // As code points, each lone half stands for U+FFFD and the rest is kept.
    EXPECT_EQ(codePointsOfUtf16(u"a\xD83D!\xD83D\xDE00\xDE00"), U"a\uFFFD!\U0001F600\uFFFD");
}

TEST(Utf16, OffsetOfCharacterCountsWholeCharacters) {
    // a | thumbs up + skin tone (4 units) | e + combining acute (2) | grinning face (2)
    const std::string text = "a\U0001F44D\U0001F3FDe\u0301\U0001F600";
    const struct {
        std::int64_t position;
        std::int64_t offset;
    } cases[] = {
        {std::numeric_limits<std::int64_t>::min(), 0},
        {-1, 0},
        {0, 0},
        {1, 1},
        {2, 5},
        {3, 7},
        {4, 9},
        {5, 9},
        {std::numeric_limits<std::int64_t>::max(), 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16OffsetOfCharacter(text, c.position), c.offset) << c.position;
    }
    EXPECT_EQ(utf16OffsetOfCharacter("", 3), 0);
    EXPECT_EQ(utf16OffsetOfCharacter("a\r\nb", 2), 3);
}

TEST(Utf16, ByteOffsetOfUtf16Offset) {
    const std::string text = "a\U0001F600\u00E9\u20AC";  // bytes 1 + 4 + 2 + 3, units 1 + 2 + 1 + 1
    const struct {
        std::int64_t utf16Offset;
        std::optional<std::size_t> byteOffset;
    } cases[] = {
        {-1, std::nullopt},
        {0, 0},
        {1, 1},
        {2, std::nullopt},  // between the halves of a surrogate pair
        {3, 5},
        {4, 7},
        {5, 10},
        {6, std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(byteOffsetOfUtf16(text, c.utf16Offset), c.byteOffset) << c.utf16Offset;
    }
    EXPECT_EQ(byteOffsetOfUtf16("", 0), 0u);
    EXPECT_EQ(byteOffsetOfUtf16("", 1), std::nullopt);
}

}  // namespace
}  // namespace kiv::text
