#pragma once
// Base64 as the host passes texts on the command line: the standard alphabet with "=" padding and
// no tolerance for anything else.

#include <optional>
#include <string>
#include <string_view>

namespace kiv::text {

// Decodes standard base64. Any character outside the alphabet (blanks and line breaks included),
// a length that is not a multiple of four, misplaced padding or non-zero padding bits give nothing.
// The empty input decodes to the empty string.
std::optional<std::string> decodeBase64(std::string_view encoded);

std::string encodeBase64(std::string_view bytes);

}  // namespace kiv::text
