#pragma once
// Application names and identifiers as they are compared: Unicode default lower-casing, and
// trimming of white space and line breaks.
//
// All functions here take valid UTF-8.

#include <string>
#include <string_view>

namespace kiv::text {

// Unicode default (full, locale-independent) lower-case mapping.
std::string lowercased(std::string_view text);

// `text` without leading and trailing Unicode white space and line breaks (general categories
// Zs, Zl and Zp, U+0009..U+000D and U+0085); inner blanks stay.
std::string trimmedWhitespaceAndNewlines(std::string_view text);

// Trim, then lower-case.
std::string normalizedName(std::string_view text);

}  // namespace kiv::text
