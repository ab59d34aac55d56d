// Offsets between AT-SPI's code points and the program's UTF-16 units.

#include "KivMacHelper/text/utf16.h"

#include <gtest/gtest.h>

namespace kiv::text {
namespace {

// "a", "é" (2 bytes), "日" (3 bytes), "👍" (4 bytes, two UTF-16 units), "b".
constexpr std::string_view mixed = "a\u00e9\u65e5\U0001F44Db";

TEST(CodePoints, CodePointsToUtf16) {
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 6}, {9, 6}, {-1, 0}};
    for (const auto& [codePoints, units] : cases) {
        EXPECT_EQ(utf16OffsetOfCodePoint(mixed, codePoints), units) << codePoints;
    }
}

TEST(CodePoints, Utf16ToCodePointsRoundsInsideASurrogatePairAsAsked) {
    struct Case {
        std::int64_t units;
        bool roundUp;
        std::int64_t codePoints;
    };
    const std::vector<Case> cases = {
        {0, false, 0},
        {3, false, 3},
        {5, false, 4},
        {6, true, 5},
        {99, false, 5},
        // Unit 4 is between the two halves of the thumbs-up.
        {4, false, 3},
        {4, true, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codePointOffsetOfUtf16(mixed, c.units, c.roundUp), c.codePoints)
            << c.units << (c.roundUp ? " up" : " down");
    }
}

}  // namespace
}  // namespace kiv::text
