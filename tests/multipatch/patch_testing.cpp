/*
 * Judges a patch list against the two texts it should connect, and applies one. patchViolation
 * walks the patches with one cursor per text and returns the first broken rule as a message, an
 * empty string meaning none. It calls applyPatches last, because that function indexes by the
 * patch positions without checking them and relies on the order and bounds the walk has
 * established. Positions and lengths count the characters splitCharacters yields, not bytes.
 */
#include "multipatch/patch_testing.h"

#include <cstdint>

#include "KivMacHelper/text/characters.h"

namespace kiv::multipatch {

// Stands in MultiPatch's own namespace because GoogleTest finds it by argument-dependent lookup.
void PrintTo(const MultiPatch& patch, std::ostream* out) {
    *out << "(" << patch.oldLen << ", '" << patch.newText << "', " << patch.nextEndPos << ", "
         << patch.prevEndPos << ")";
}

namespace testing {
namespace {

using Characters = std::vector<std::string_view>;

// Half-open range: `to` is excluded, and from >= to gives an empty string. Nothing checks the
// upper bound, so callers must keep `to` within chars.size().
std::string joined(const Characters& chars, std::int64_t from, std::int64_t to) {
    std::string out;
    for (std::int64_t k = from; k < to; ++k) {
        out += chars[static_cast<std::size_t>(k)];
    }
    return out;
}

// Empty when characters [prevFrom, prevFrom + count) of P equal [nextFrom, ...) of N.
std::string unchangedRunViolation(const Characters& P, std::int64_t prevFrom, const Characters& N,
                                  std::int64_t nextFrom, std::int64_t count) {
    for (std::int64_t k = 0; k < count; ++k) {
        // Canonical equality, so a precomposed letter and the same letter with a combining accent
        // count as unchanged.
        if (!text::canonicallyEqual(P[static_cast<std::size_t>(prevFrom + k)],
                                    N[static_cast<std::size_t>(nextFrom + k)])) {
            return "unchanged character " + std::to_string(prevFrom + k) + " differs";
        }
    }
    return {};
}

}  // namespace

std::string applyPatches(std::string_view previous, const std::vector<MultiPatch>& patches) {
    const Characters P = text::splitCharacters(previous);
    std::string out;
    std::int64_t cursor = 0;
    for (const MultiPatch& patch : patches) {
        // For "abcd" and the patch oldLen 1, newText "X", prevEndPos 2, this copies [0, 1) = "a",
        // then "X" follows, the cursor moves to 2 and the tail adds "cd": "aXcd".
        out += joined(P, cursor, patch.prevEndPos - patch.oldLen);
        out += patch.newText;
        cursor = patch.prevEndPos;
    }
    out += joined(P, cursor, static_cast<std::int64_t>(P.size()));
    return out;
}

std::string patchViolation(std::string_view previous, std::string_view next,
                           const std::vector<MultiPatch>& patches) {
    const bool equivalent = text::canonicallyEqual(previous, next);
    if (equivalent != patches.empty()) {
        return equivalent ? "patches for equivalent texts" : "no patches for different texts";
    }
    const Characters P = text::splitCharacters(previous);
    const Characters N = text::splitCharacters(next);
    const auto p = static_cast<std::int64_t>(P.size());
    const auto n = static_cast<std::int64_t>(N.size());

    std::int64_t prevCursor = 0;
    std::int64_t nextCursor = 0;
    for (std::size_t index = 0; index < patches.size(); ++index) {
        const MultiPatch& patch = patches[index];
        const std::string where = "patch " + std::to_string(index) + ": ";
        const auto newChars = static_cast<std::int64_t>(text::characterCount(patch.newText));
        // A pure insertion has oldLen 0 and a pure deletion has no new characters; only both at
        // once is an empty patch.
        if (patch.oldLen < 0 || patch.oldLen + newChars < 1) {
            return where + "changes nothing or has a negative length";
        }
        const std::int64_t prevStart = patch.prevEndPos - patch.oldLen;
        const std::int64_t nextStart = patch.nextEndPos - newChars;
        // The cursors start at 0, so this also rejects negative starts. It must come before the
        // character comparisons, which index with these values.
        if (prevStart < prevCursor || nextStart < nextCursor || patch.prevEndPos > p ||
            patch.nextEndPos > n) {
            return where + "out of order, overlapping or past the end";
        }
        if (prevStart - prevCursor != nextStart - nextCursor) {
            return where + "unchanged run before it differs in length";
        }
        // Two patches with nothing unchanged between them should have been one. The first patch is
        // exempt, as it may start at position 0.
        if (index > 0 && prevStart - prevCursor < 1) {
            return where + "touches the previous patch";
        }
        if (std::string bad =
                unchangedRunViolation(P, prevCursor, N, nextCursor, prevStart - prevCursor);
            !bad.empty()) {
            return where + bad;
        }
        if (!text::canonicallyEqual(patch.newText, joined(N, nextStart, patch.nextEndPos))) {
            return where + "new text is not what the next text holds there";
        }
        prevCursor = patch.prevEndPos;
        nextCursor = patch.nextEndPos;
    }
    // Both tails must be equally long before they are compared pairwise, or the comparison would
    // index past the shorter one.
    if (p - prevCursor != n - nextCursor) {
        return "unchanged run after the last patch differs in length";
    }
    if (std::string bad = unchangedRunViolation(P, prevCursor, N, nextCursor, p - prevCursor);
        !bad.empty()) {
        return "after the last patch: " + bad;
    }
    if (!text::canonicallyEqual(applyPatches(previous, patches), next)) {
        return "applying the patches does not give the next text";
    }
    return {};
}

}  // namespace testing
}  // namespace kiv::multipatch
