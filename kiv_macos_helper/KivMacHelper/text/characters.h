#pragma once
// Characters as the user sees them: extended grapheme clusters. Every count of text that the host
// sees (Backspaces, patch lengths, totals) is in these units.
//
// All functions here take valid UTF-8 (see utf8.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::text {

// The text split into its characters, in order; each view points into `text`.
std::vector<std::string_view> splitCharacters(std::string_view text);

std::size_t characterCount(std::string_view text);

// The byte offset at which character `position` of `text` starts: 0 for positions <= 0, the end
// of the text past its last character.
std::size_t byteOffsetOfCharacter(std::string_view text, std::int64_t position);

// How many leading characters `a` and `b` share, compared by canonical equivalence. Walks only as
// far as the first difference.
std::int64_t commonPrefixCharacters(std::string_view a, std::string_view b);

// The canonical decomposition (NFD) of `text`: two texts are canonically equivalent exactly when
// their canonical forms are equal byte for byte.
std::string canonicalForm(std::string_view text);

// Equality of characters and texts: canonical equivalence.
bool canonicallyEqual(std::string_view a, std::string_view b);

}  // namespace kiv::text
