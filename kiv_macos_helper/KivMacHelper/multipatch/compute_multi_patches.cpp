#include "KivMacHelper/multipatch/compute_multi_patches.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "KivMacHelper/text/characters.h"

namespace kiv::multipatch {
namespace {

using Characters = std::vector<std::string_view>;

// Above this many cells the alignment is not worth its time and memory: the whole middle is
// replaced instead.
constexpr std::size_t kMaxAlignmentCells = 200000;

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Byte-equal characters are equal without normalising, and ASCII has no decompositions, so two
// ASCII characters that differ in bytes differ. Only the rest pays for canonical forms.
bool sameCharacter(std::string_view x, std::string_view y) {
    if (x == y) {
        return true;
    }
    if (isAscii(x) && isAscii(y)) {
        return false;
    }
    return text::canonicallyEqual(x, y);
}

// The bytes of characters [begin, end) of a text, which lie next to each other in it.
std::string_view characterBytes(const Characters& chars, std::size_t begin, std::size_t end) {
    if (begin >= end) {
        return {};
    }
    const char* first = chars[begin].data();
    const char* last = chars[end - 1].data() + chars[end - 1].size();
    return {first, static_cast<std::size_t>(last - first)};
}

// A byte position at which every text has a character boundary, whatever surrounds it: between
// two ASCII code points other than CR LF no segmentation rule joins, and nothing before an ASCII
// character affects where the characters after it are cut. Requires 0 < at < text.size().
bool isFixedBoundary(std::string_view text, std::size_t at) {
    const auto before = static_cast<unsigned char>(text[at - 1]);
    const auto after = static_cast<unsigned char>(text[at]);
    return before < 0x80 && after < 0x80 && !(before == '\r' && after == '\n');
}

// The number of characters of `text`, one per byte through ASCII, handing only the stretches
// around other code points to the segmenter. `text` must start and end at character boundaries.
std::size_t countCharacters(std::string_view text) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const bool asciiHere = static_cast<unsigned char>(text[at]) < 0x80;
        if (asciiHere && (at + 1 == text.size() || isFixedBoundary(text, at + 1))) {
            ++at;
            ++count;
        } else if (asciiHere && text[at] == '\r' && text[at + 1] == '\n') {
            at += 2;  // nothing joins a line feed to what follows
            ++count;
        } else {
            std::size_t end = at + 1;
            while (end < text.size() && !isFixedBoundary(text, end)) {
                ++end;
            }
            count += text::characterCount(text.substr(at, end - at));
            at = end;
        }
    }
    return count;
}

// The byte-equal ends of the two texts, cut back to fixed boundaries: `head` bytes at the start
// and `tail` bytes at the end of each text hold the same characters in both, so only what lies
// between needs splitting into characters.
struct EqualEnds {
    std::size_t head = 0;
    std::size_t tail = 0;
};

EqualEnds equalByteEnds(std::string_view prev, std::string_view next) {
    const std::size_t shorter = std::min(prev.size(), next.size());
    const std::size_t prefix = static_cast<std::size_t>(
        std::mismatch(prev.begin(), prev.begin() + static_cast<std::ptrdiff_t>(shorter),
                      next.begin())
            .first -
        prev.begin());
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           prev[prev.size() - 1 - suffix] == next[next.size() - 1 - suffix]) {
        ++suffix;
    }
    // Both bytes around a cut must be common to the texts, hence the strict bounds.
    EqualEnds ends;
    for (std::size_t at = prefix; at-- > 1;) {
        if (isFixedBoundary(prev, at)) {
            ends.head = at;
            break;
        }
    }
    for (std::size_t length = suffix; length-- > 1;) {
        if (isFixedBoundary(prev, prev.size() - length)) {
            ends.tail = length;
            break;
        }
    }
    return ends;
}

// The changed middles: characters [prefix, prefix + oldCount) of the previous characters against
// [prefix, prefix + newCount) of the next ones, which start `before` characters into the texts.
struct Middles {
    std::size_t before = 0;
    std::size_t prefix = 0;
    std::size_t oldCount = 0;
    std::size_t newCount = 0;
};

// Common prefix first, then the common suffix within what is left, so the two never overlap.
Middles trimCommonEnds(const Characters& prev, const Characters& next, std::size_t before) {
    const std::size_t shorter = std::min(prev.size(), next.size());
    std::size_t prefix = 0;
    while (prefix < shorter && sameCharacter(prev[prefix], next[prefix])) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           sameCharacter(prev[prev.size() - 1 - suffix], next[next.size() - 1 - suffix])) {
        ++suffix;
    }
    return {before, prefix, prev.size() - prefix - suffix, next.size() - prefix - suffix};
}

MultiPatch wholeMiddlePatch(const Characters& next, const Middles& m) {
    const auto prefix = static_cast<std::int64_t>(m.before + m.prefix);
    return MultiPatch{static_cast<std::int64_t>(m.oldCount),
                      std::string(characterBytes(next, m.prefix, m.prefix + m.newCount)),
                      prefix + static_cast<std::int64_t>(m.newCount),
                      prefix + static_cast<std::int64_t>(m.oldCount)};
}

// Small integers standing for characters, equal exactly when the characters are canonically
// equivalent, so the alignment compares integers instead of texts.
struct CharacterIds {
    std::vector<std::uint32_t> old;
    std::vector<std::uint32_t> next;
    std::uint32_t distinct = 0;
};

constexpr std::uint32_t kNoId = UINT32_MAX;

struct Interner {
    std::array<std::uint32_t, 128> byAsciiByte{};
    std::unordered_map<std::string_view, std::uint32_t> byBytes;
    std::unordered_map<std::string, std::uint32_t> byCanonicalForm;
    std::uint32_t distinct = 0;
};

std::uint32_t idOfCanonicalForm(Interner& interner, std::string form) {
    auto [it, inserted] = interner.byCanonicalForm.try_emplace(std::move(form), interner.distinct);
    if (inserted) {
        ++interner.distinct;
    }
    return it->second;
}

std::uint32_t idOf(Interner& interner, std::string_view character) {
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
        std::uint32_t& cached = interner.byAsciiByte[static_cast<unsigned char>(character[0])];
        if (cached == kNoId) {
            cached = idOfCanonicalForm(interner, std::string(character));
        }
        return cached;
    }
    if (auto it = interner.byBytes.find(character); it != interner.byBytes.end()) {
        return it->second;
    }
    std::string form = isAscii(character) ? std::string(character) : text::canonicalForm(character);
    const std::uint32_t id = idOfCanonicalForm(interner, std::move(form));
    interner.byBytes.emplace(character, id);
    return id;
}

CharacterIds internMiddles(const Characters& prev, const Characters& next, const Middles& m) {
    Interner interner;
    interner.byAsciiByte.fill(kNoId);
    CharacterIds ids;
    ids.old.reserve(m.oldCount);
    ids.next.reserve(m.newCount);
    for (std::size_t i = 0; i < m.oldCount; ++i) {
        ids.old.push_back(idOf(interner, prev[m.prefix + i]));
    }
    for (std::size_t j = 0; j < m.newCount; ++j) {
        ids.next.push_back(idOf(interner, next[m.prefix + j]));
    }
    ids.distinct = interner.distinct;
    return ids;
}

// The longest-common-subsequence table L of the middles A (rows) and B (columns), kept as one bit
// per cell: the bit for (i, j), 1 <= i <= a, 1 <= j <= b, is clear exactly when
// L[i][j] = L[i][j - 1] + 1 (the row rises there) and set when L[i][j] = L[i][j - 1]. That is all
// the backward walk needs, and a row is computed 64 columns at a time: with V the row's bits and M
// the columns whose character equals A[i - 1], the next row is (V + (V & M)) | (V & ~M).
struct RowRises {
    std::vector<std::uint64_t> bits;
    std::size_t columns = 0;
};

bool rowRisesAt(const RowRises& table, std::size_t i, std::size_t j) {
    const std::size_t bit = (i - 1) * table.columns + (j - 1);
    return ((table.bits[bit / 64] >> (bit % 64)) & 1U) == 0;
}

// Writes the low `count` bits of `value` at bit position `at` of a zeroed bit array.
void putBits(std::vector<std::uint64_t>& bits, std::size_t at, std::uint64_t value,
             std::size_t count) {
    if (count < 64) {
        value &= (std::uint64_t{1} << count) - 1;
    }
    const std::size_t shift = at % 64;
    bits[at / 64] |= value << shift;
    if (shift != 0 && shift + count > 64) {
        bits[at / 64 + 1] |= value >> (64 - shift);
    }
}

RowRises computeRowRises(const CharacterIds& ids) {
    const std::size_t a = ids.old.size();
    const std::size_t b = ids.next.size();
    const std::size_t words = (b + 63) / 64;

    // Match masks only for characters present in both middles: at most min(a, b) of them, which
    // keeps the masks within a few tens of kilobytes even for a one-character middle against a
    // very long one. Rows of characters absent from B leave V unchanged.
    std::vector<bool> inOld(ids.distinct, false);
    for (std::uint32_t id : ids.old) {
        inOld[id] = true;
    }
    std::vector<std::uint32_t> maskOf(ids.distinct, kNoId);
    std::uint32_t maskCount = 0;
    for (std::uint32_t id : ids.next) {
        if (inOld[id] && maskOf[id] == kNoId) {
            maskOf[id] = maskCount++;
        }
    }
    std::vector<std::uint64_t> masks(std::size_t{maskCount} * words, 0);
    for (std::size_t j = 0; j < b; ++j) {
        if (const std::uint32_t mask = maskOf[ids.next[j]]; mask != kNoId) {
            masks[mask * words + j / 64] |= std::uint64_t{1} << (j % 64);
        }
    }

    RowRises table{std::vector<std::uint64_t>((a * b + 63) / 64 + 1, 0), b};
    std::vector<std::uint64_t> row(words, ~std::uint64_t{0});
    for (std::size_t i = 0; i < a; ++i) {
        if (const std::uint32_t mask = maskOf[ids.old[i]]; mask != kNoId) {
            const std::uint64_t* matches = &masks[mask * words];
            std::uint64_t carry = 0;
            for (std::size_t k = 0; k < words; ++k) {
                const std::uint64_t v = row[k];
                const std::uint64_t kept = v & matches[k];
                const std::uint64_t sum = v + kept;
                const std::uint64_t total = sum + carry;
                carry = (sum < v || total < sum) ? 1 : 0;
                row[k] = total | (v & ~matches[k]);
            }
        }
        for (std::size_t k = 0; k < words; ++k) {
            putBits(table.bits, i * b + k * 64, row[k], std::min<std::size_t>(64, b - k * 64));
        }
    }
    return table;
}

// A maximal run of deletions and insertions, gathered while walking backwards.
struct OpenRun {
    bool open = false;
    std::int64_t deletions = 0;
    std::int64_t lastOld = -1;  // last deleted index of A, in text order
    std::int64_t lastNew = -1;  // last inserted index of B, in text order
    std::int64_t firstNew = -1;
};

// The walk from (a, b) back to (0, 0): equal characters are always kept; otherwise a character of
// B is inserted when that does not lose common length (ties included), else one of A is deleted.
// Runs are turned into patches as they close, so no list of edit operations is built.
std::vector<MultiPatch> walkBack(const Characters& next, const Middles& m, const CharacterIds& ids,
                                 const RowRises& table) {
    const auto prefix = static_cast<std::int64_t>(m.before + m.prefix);
    std::vector<MultiPatch> patches;
    OpenRun run;
    // The keep just after the current run in text order, or the ends of the middles.
    auto keepOld = static_cast<std::int64_t>(m.oldCount);
    auto keepNew = static_cast<std::int64_t>(m.newCount);

    auto closeRun = [&] {
        if (!run.open) {
            return;
        }
        const std::int64_t oldEnd = run.lastOld >= 0 ? run.lastOld + 1 : keepOld;
        const std::int64_t newEnd = run.lastNew >= 0 ? run.lastNew + 1 : keepNew;
        std::string newText;
        if (run.lastNew >= 0) {
            newText = characterBytes(next, m.prefix + static_cast<std::size_t>(run.firstNew),
                                     m.prefix + static_cast<std::size_t>(run.lastNew) + 1);
        }
        patches.push_back(
            MultiPatch{run.deletions, std::move(newText), prefix + newEnd, prefix + oldEnd});
        run = OpenRun{};
    };

    std::size_t i = m.oldCount;
    std::size_t j = m.newCount;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && ids.old[i - 1] == ids.next[j - 1]) {
            closeRun();
            --i;
            --j;
            keepOld = static_cast<std::int64_t>(i);
            keepNew = static_cast<std::int64_t>(j);
            continue;
        }
        run.open = true;
        if (i == 0 || (j > 0 && !rowRisesAt(table, i, j))) {
            --j;
            if (run.lastNew < 0) {
                run.lastNew = static_cast<std::int64_t>(j);
            }
            run.firstNew = static_cast<std::int64_t>(j);
        } else {
            --i;
            if (run.lastOld < 0) {
                run.lastOld = static_cast<std::int64_t>(i);
            }
            ++run.deletions;
        }
    }
    closeRun();
    std::reverse(patches.begin(), patches.end());
    return patches;
}

}  // namespace

std::vector<MultiPatch> computeMultiPatches(std::string_view previous, std::string_view next) {
    if (previous == next) {
        return {};
    }
    EqualEnds ends = equalByteEnds(previous, next);
    const std::size_t before = countCharacters(previous.substr(0, ends.head));
    auto split = [&](std::string_view text) {
        return text::splitCharacters(text.substr(ends.head, text.size() - ends.head - ends.tail));
    };
    Characters prevChars = split(previous);
    Characters nextChars = split(next);
    Middles m = trimCommonEnds(prevChars, nextChars, before);
    if (ends.tail > 0 && m.prefix == std::min(prevChars.size(), nextChars.size())) {
        // Characters equal in form but not in bytes ran up to the byte-equal tail, and the
        // common prefix may go on into it; the rare case pays for splitting the tail too.
        ends.tail = 0;
        prevChars = split(previous);
        nextChars = split(next);
        m = trimCommonEnds(prevChars, nextChars, before);
    }
    if (m.oldCount == 0 && m.newCount == 0) {
        return {};
    }
    if (m.oldCount == 0 || m.newCount == 0) {
        // Only insertions or only deletions: one run covering the whole middle.
        return {wholeMiddlePatch(nextChars, m)};
    }
    // Texts can be canonically equivalent without being so character by character (the
    // characters may be cut differently); the equal ends are equivalent already, so comparing
    // the middles decides for the whole texts.
    if (text::canonicallyEqual(characterBytes(prevChars, m.prefix, m.prefix + m.oldCount),
                               characterBytes(nextChars, m.prefix, m.prefix + m.newCount))) {
        return {};
    }
    if (m.oldCount > kMaxAlignmentCells / m.newCount) {
        return {wholeMiddlePatch(nextChars, m)};
    }
    const CharacterIds ids = internMiddles(prevChars, nextChars, m);
    return walkBack(nextChars, m, ids, computeRowRises(ids));
}

}  // namespace kiv::multipatch
