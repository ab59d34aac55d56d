/*
 * Copies unchanged characters and patch texts alternately into one replacement string, with a
 * cursor moving through the previous text. Patches must come in ascending order, with positions
 * counted in characters of that text.
 */
#include "KivMacHelper/multipatch/coalesce_patches.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "KivMacHelper/text/characters.h"

namespace kiv::multipatch {
namespace {

// The bytes of characters [from, to) of a text, positions clamped to the text.
std::string_view characterRange(const std::vector<std::string_view>& chars, std::int64_t from,
                                std::int64_t to) {
    const auto count = static_cast<std::int64_t>(chars.size());
    from = std::clamp<std::int64_t>(from, 0, count);
    to = std::clamp<std::int64_t>(to, 0, count);
    if (from >= to) {
        return {};
    }
    // The characters must be views into one contiguous text: the result spans from the first one's
    // start to the last one's end, without copying.
    const char* first = chars[static_cast<std::size_t>(from)].data();
    const std::string_view last = chars[static_cast<std::size_t>(to - 1)];
    return {first, static_cast<std::size_t>(last.data() + last.size() - first)};
}

}  // namespace

MultiPatch coalescePatchesForKeynav(std::string_view previous,
                                    const std::vector<MultiPatch>& patches) {
    if (patches.empty()) {
        return MultiPatch{};
    }
    if (patches.size() == 1) {
        return patches.front();
    }
    const std::vector<std::string_view> chars = text::splitCharacters(previous);
    const MultiPatch& first = patches.front();
    const MultiPatch& last = patches.back();
    const std::int64_t windowStart = first.prevEndPos - first.oldLen;

    std::string newText;
    std::int64_t cursor = windowStart;
    for (const MultiPatch& patch : patches) {
        const std::int64_t start = patch.prevEndPos - patch.oldLen;
        // For "abcdef" with b replaced by X and e by Y, the window starts at 1, the gap "cd" is
        // copied between the two, and the result deletes 4 characters and inserts "XcdY".
        if (cursor < start) {
            newText += characterRange(chars, cursor, start);
        }
        newText += patch.newText;
        cursor = patch.prevEndPos;
    }
    return MultiPatch{std::max<std::int64_t>(0, last.prevEndPos - windowStart), std::move(newText),
                      last.nextEndPos, last.prevEndPos};
}

}  // namespace kiv::multipatch
