#pragma once
// Strict UTF-8: the encoding every text in this program is held in.

#include <string_view>

namespace kiv::text {

// True when `bytes` is well-formed UTF-8: shortest forms only, no surrogate code points, nothing
// above U+10FFFF, no truncated sequence. The empty string is valid.
bool isValidUtf8(std::string_view bytes);

}  // namespace kiv::text
