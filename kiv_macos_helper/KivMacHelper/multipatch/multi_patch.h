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

// A window of more characters than this is too long to go over key by key: it is not walked with
// the arrow keys, and its new text is pasted rather than typed (an application takes typed keys a
// few thousand a second, so a long text would still be landing long after the run answered).
inline constexpr std::int64_t largestKeyedWindow = 80;

}  // namespace kiv::multipatch
