/*
 * One pass over the characters fills two parallel tables of running totals, bytes and UTF-16
 * units. Lookups then clamp the position and read one entry.
 */
#include "KivMacHelper/text/character_index.h"

#include <algorithm>

#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::text {

CharacterIndex::CharacterIndex(std::string_view text) : text_(text) {
    // The leading zero makes back() valid from the start and gives an empty text a count of 0.
    bytes_.push_back(0);
    units_.push_back(0);
    for (const std::string_view character : splitCharacters(text)) {
        bytes_.push_back(bytes_.back() + character.size());
        units_.push_back(units_.back() + text::utf16Length(character));
    }
}

std::size_t CharacterIndex::clamped(std::int64_t position) const {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, characterCount()));
}

std::int64_t CharacterIndex::utf16Offset(std::int64_t position) const {
    return units_[clamped(position)];
}

std::size_t CharacterIndex::byteOffset(std::int64_t position) const {
    return bytes_[clamped(position)];
}

std::string_view CharacterIndex::characters(std::int64_t start, std::int64_t end) const {
    const std::size_t from = byteOffset(start);
    // A reversed range becomes an empty view at its start; otherwise the unsigned subtraction
    // below would wrap.
    const std::size_t to = std::max(from, byteOffset(end));
    return text_.substr(from, to - from);
}

}  // namespace kiv::text
