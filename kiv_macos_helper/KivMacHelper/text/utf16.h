#pragma once
// UTF-16 lengths and offsets: the unit of every range exchanged with accessibility.
//
// All functions here that take a std::string_view take valid UTF-8 (see utf8.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv::text {

// Number of UTF-16 code units of `text`.
std::int64_t utf16Length(std::string_view text);

std::u16string toUtf16(std::string_view text);

// UTF-8 of a UTF-16 sequence; nothing when it holds an unpaired surrogate.
std::optional<std::string> fromUtf16(std::u16string_view units);

// The UTF-16 offset of character position `characterPosition` of `text`: the UTF-16 length of its
// first `characterPosition` characters; 0 for positions <= 0, the whole length past the end.
std::int64_t utf16OffsetOfCharacter(std::string_view text, std::int64_t characterPosition);

// The byte offset in `text` of UTF-16 offset `utf16Offset`; nothing when the offset is negative,
// past the end, or splits a surrogate pair.
std::optional<std::size_t> byteOffsetOfUtf16(std::string_view text, std::int64_t utf16Offset);

// The bytes [start, end) of `text` that the UTF-16 range [location, location + length) covers,
// the range first clamped into the text. An edge inside a surrogate pair takes in the whole code
// point (a caret there stands before it), so the span never breaks a character's bytes apart.
struct ByteSpan {
    std::size_t start = 0;
    std::size_t end = 0;
};
ByteSpan byteSpanOfUtf16Range(std::string_view text, std::int64_t location, std::int64_t length);

// Code points, the unit some accessibility services count text offsets in.

// UTF-16 units before code point `codePoints` of `text` (clamped to the text; 0 below 1).
std::int64_t utf16OffsetOfCodePoint(std::string_view text, std::int64_t codePoints);

// Code points before UTF-16 offset `units` of `text` (clamped to the text). An offset between the
// two halves of a surrogate pair counts that code point when `roundUp`, else not.
std::int64_t codePointOffsetOfUtf16(std::string_view text, std::int64_t units, bool roundUp);

// The code points of UTF-16 units; a surrogate without its other half stands for U+FFFD.
std::u32string codePointsOfUtf16(std::u16string_view units);

// Whether a UTF-16 unit is one half of a surrogate pair.
bool isHighSurrogate(char16_t unit);
bool isLowSurrogate(char16_t unit);

// Whether UTF-16 units hold a character beyond the Basic Multilingual Plane (any surrogate).
bool reachesBeyondBmp(std::u16string_view units);

}  // namespace kiv::text
