// The start of the caret's line, in each toolkit's offsets: where a text area that reports its
// characters from its view's edge shows the fault.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KivMacHelper/platform/atspi/view_border.h"

namespace kiv::platform::atspi {
namespace {

TEST(LineStart, IsTheOffsetAfterTheLastLineBreakBeforeTheCaretInTheToolkitsUnit) {
    struct Case {
        std::string text;
        std::int32_t offset;
        OffsetUnit unit;
        std::int32_t lineStart;
    };
    const std::string thumbsUp = "\xf0\x9f\x91\x8d";  // beyond the Basic Multilingual Plane
    const std::vector<Case> cases = {
        {"", 0, OffsetUnit::codePoint, 0},
        {"hello world", 11, OffsetUnit::codePoint, 0},
        {"one\ntwo", 7, OffsetUnit::codePoint, 4},
        // The caret right after a line break starts its line; one before it is on the line above.
        {"one\ntwo", 4, OffsetUnit::codePoint, 4},
        {"one\ntwo", 3, OffsetUnit::codePoint, 0},
        {"a\n\nb", 3, OffsetUnit::codePoint, 3},
        {"h\xc3\xa9\nsecond", 5, OffsetUnit::codePoint, 3},
        {thumbsUp + "\nx", 3, OffsetUnit::utf16, 3},
        {thumbsUp + "\nx", 2, OffsetUnit::codePoint, 2},
        {"x " + thumbsUp + " y\nz" + thumbsUp, 9, OffsetUnit::utf16, 7},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(lineStartOffset(item.text, item.offset, item.unit), item.lineStart)
            << "\"" << item.text << "\" at " << item.offset;
    }
}

}  // namespace
}  // namespace kiv::platform::atspi
