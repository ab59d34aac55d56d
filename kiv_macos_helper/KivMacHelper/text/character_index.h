#pragma once
// A text measured once: where each of its characters starts, in bytes and in UTF-16 units, so that
// character positions turn into UTF-16 offsets (the unit of accessibility ranges) without walking
// the text again. Holds a view of the text, which must outlive it.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kiv::text {

class CharacterIndex {
public:
    explicit CharacterIndex(std::string_view text);

    std::int64_t characterCount() const { return static_cast<std::int64_t>(bytes_.size()) - 1; }
    std::int64_t utf16Length() const { return units_.back(); }

    // The UTF-16 length of the first `position` characters: 0 for positions <= 0, the whole
    // length past the end.
    std::int64_t utf16Offset(std::int64_t position) const;
    // The byte offset where character `position` starts, clamped the same way.
    std::size_t byteOffset(std::int64_t position) const;
    // The characters from `start` to `end` (clamped), as a view into the text.
    std::string_view characters(std::int64_t start, std::int64_t end) const;

private:
    std::size_t clamped(std::int64_t position) const;

    std::string_view text_;
    std::vector<std::size_t> bytes_;   // one entry per character start, and the end
    std::vector<std::int64_t> units_;  // the same boundaries in UTF-16 units
};

}  // namespace kiv::text
