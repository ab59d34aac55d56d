#pragma once
// Accessibility services on X count text offsets in code points; the program counts UTF-16 units.

#include <cstdint>
#include <string_view>

namespace kiv::platform::x11 {

// UTF-16 units before code point `codePoints` of the UTF-8 `text` (clamped to the text).
std::int64_t utf16OffsetOfCodePoint(std::string_view text, std::int64_t codePoints);

// Code points before UTF-16 offset `units` of the UTF-8 `text` (clamped to the text). An offset
// between the two halves of a surrogate pair counts that character when `roundUp`, else not.
std::int64_t codePointOffsetOfUtf16(std::string_view text, std::int64_t units, bool roundUp);

}  // namespace kiv::platform::x11
