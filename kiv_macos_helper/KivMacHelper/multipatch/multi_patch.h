#pragma once
// One replacement span between the text a field holds (previous) and the text it should hold
// (next). All positions and lengths are in characters (extended grapheme clusters).
//
// The removed span of the previous text is [prevEndPos - oldLen, prevEndPos); the replacement
// occupies [nextEndPos - characters of newText, nextEndPos) of the next text. Both ends count
// from the start of the whole text, so a patch can be applied without knowing the others.

#include <cstdint>
#include <string>

namespace kiv::multipatch {

struct MultiPatch {
    std::int64_t oldLen = 0;
    std::string newText;
    std::int64_t nextEndPos = 0;
    std::int64_t prevEndPos = 0;

    friend bool operator==(const MultiPatch&, const MultiPatch&) = default;
};

}  // namespace kiv::multipatch
