#pragma once
// Text offsets and edits as AT-SPI toolkits take them, worked out without a bus.
//
// AT-SPI counts text offsets in code points, except Qt, LibreOffice and Java's ATK bridge, which
// hand their own UTF-16 indexes through unchanged, and Gecko, which counts UTF-16 units too and
// keeps its text in step with them by following each code point beyond the Basic Multilingual Plane
// with a U+FEFF that the field does not hold. The length that EditableText.InsertText takes is the
// text's byte count in ATK's toolkits (GTK, Chromium, VTE) but, again, UTF-16 units in Qt, which
// cuts or pads the text to it.

#include <cstdint>
#include <string>
#include <string_view>

#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform::atspi {

enum class OffsetUnit { codePoint, utf16 };

// The toolkit name Java's ATK bridge publishes.
inline constexpr std::string_view javaToolkit = "J2SE-access-bridge";

// How a toolkit publishes its text: the unit of its offsets, whether its text carries a filler
// after each code point beyond the Basic Multilingual Plane, and whether a text written through
// EditableText arrives as sent (Java's bridge reads the bytes of UTF-8 as Latin-1 and cuts them
// to the text's length).
struct TextConvention {
    OffsetUnit unit = OffsetUnit::codePoint;
    bool fillsAfterAstral = false;
    bool takesTextWrites = true;
    bool operator==(const TextConvention&) const = default;
};

// The convention of the application that publishes itself with `toolkitName`
// (Application.ToolkitName) and `applicationName` (the name of its root object). LibreOffice
// publishes the toolkit of its window system ("gtk"), so it is known by its name.
TextConvention textConventionOf(std::string_view toolkitName,
                                std::string_view applicationName = {});

// The text the field holds, from the text the toolkit publishes.
std::string fieldText(std::string published, const TextConvention& convention);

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

// A toolkit that has no caret to show answers an empty rectangle at the origin of the screen
// (Chromium), or a rectangle of one pixel there while it has not yet laid the text out (Gecko).
bool isPlaceholderRect(const Rect& rect);

}  // namespace kiv::platform::atspi
