#pragma once
// Text offsets and edits as AT-SPI toolkits take them, worked out without a bus.
//
// AT-SPI counts text offsets in code points, except Qt, which hands its own UTF-16 indexes through
// unchanged; and the length that EditableText.InsertText takes is the text's byte count in ATK's
// toolkits (GTK, Chromium, VTE) but, again, UTF-16 units in Qt, which cuts or pads the text to it.

#include <cstdint>
#include <string>
#include <string_view>

#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform::x11 {

enum class OffsetUnit { codePoint, utf16 };

// The unit of the toolkit that publishes itself with `toolkitName` (Application.ToolkitName).
OffsetUnit offsetUnitOf(std::string_view toolkitName);

// A span of a text in the toolkit's offsets.
struct TextSpan {
    std::int32_t start = 0;
    std::int32_t end = 0;
    bool operator==(const TextSpan&) const = default;
};

// The toolkit's offsets of a UTF-16 range of `text`; an edge inside a surrogate pair takes the
// whole code point in.
TextSpan spanOfRange(std::string_view text, Range range, OffsetUnit unit);
// The UTF-16 range of the toolkit's offsets `start` and `end` of `text`.
Range rangeOfSpan(std::string_view text, std::int32_t start, std::int32_t end, OffsetUnit unit);

// The smallest change that turns one text into another: `span` of the current text replaced by
// `insertion`. It never splits a code point.
struct TextEdit {
    TextSpan span;
    std::string insertion;
    bool operator==(const TextEdit&) const = default;
};
TextEdit editBetween(std::string_view current, std::string_view wanted, OffsetUnit unit);

// The length argument of EditableText.InsertText for `text`.
std::int32_t insertionLength(std::string_view text, OffsetUnit unit);

// A toolkit that has no caret to show answers an empty rectangle at the origin of the screen.
bool isPlaceholderRect(const Rect& rect);

}  // namespace kiv::platform::x11
