/*
 * Derives the patches from a longest-common-subsequence table. The common prefix and suffix are
 * trimmed, the table is filled for the two middles, a walk back from its last cell yields keep,
 * delete and insert operations, and each unbroken run of deletes and inserts becomes one patch.
 * Indices refer to the middles until the prefix length is added to a finished patch. Middles too
 * large for the table become a single replacement.
 */
#include "multipatch/reference_multi_patches.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "KivMacHelper/text/characters.h"

namespace kiv::multipatch::reference {
namespace {

enum : std::int64_t { kKeep = 0, kDelete = 1, kInsert = 2 };

// The indices point into the trimmed middles A and B; -1 marks the side an operation does not
// touch.
struct EditOperation {
    std::int64_t type;
    std::int64_t oldMidIdx;
    std::int64_t newMidIdx;
};

bool same(std::string_view x, std::string_view y) {
    return text::canonicallyEqual(x, y);
}

}  // namespace

std::vector<MultiPatch> referenceMultiPatches(std::string_view previous, std::string_view next) {
    if (same(previous, next)) {
        return {};
    }
    const std::vector<std::string_view> P = text::splitCharacters(previous);
    const std::vector<std::string_view> N = text::splitCharacters(next);
    const auto p = static_cast<std::int64_t>(P.size());
    const auto n = static_cast<std::int64_t>(N.size());

    std::int64_t prefix = 0;
    while (prefix < std::min(p, n) && same(P[prefix], N[prefix])) {
        ++prefix;
    }
    std::int64_t suffix = 0;
    // Limited to what the prefix left over, so the two never overlap. For "aa" and "aaa" the
    // prefix is 2, the limit is 0, and the middles are empty and "a".
    while (suffix < std::min(p - prefix, n - prefix) &&
           same(P[p - 1 - suffix], N[n - 1 - suffix])) {
        ++suffix;
    }
    const std::vector<std::string_view> A(P.begin() + prefix, P.end() - suffix);
    const std::vector<std::string_view> B(N.begin() + prefix, N.end() - suffix);
    const auto a = static_cast<std::int64_t>(A.size());
    const auto b = static_cast<std::int64_t>(B.size());
    if (a == 0 && b == 0) {
        return {};
    }

    // Same as a * b > 200000 but without a product that could overflow; b >= 1 also guards the
    // division. With b = 200, a = 1000 still gets a table and a = 1001 does not.
    if (a >= 1 && b >= 1 && a > 200000 / b) {
        std::string all;
        for (std::string_view c : B) {
            all += c;
        }
        return {MultiPatch{a, all, prefix + b, prefix + a}};
    }

    // Cell (i, j) holds the common length of the first i characters of A and the first j of B. Row
    // 0 and column 0 stay zero for the empty beginnings.
    std::vector<std::int64_t> L((a + 1) * (b + 1), 0);
    auto at = [&](std::int64_t i, std::int64_t j) -> std::int64_t& { return L[i * (b + 1) + j]; };
    if (a >= 1 && b >= 1) {
        for (std::int64_t i = 1; i <= a; ++i) {
            for (std::int64_t j = 1; j <= b; ++j) {
                at(i, j) = same(A[i - 1], B[j - 1]) ? at(i - 1, j - 1) + 1
                                                    : std::max(at(i - 1, j), at(i, j - 1));
            }
        }
    }

    std::vector<EditOperation> ops;
    std::int64_t i = a;
    std::int64_t j = b;
    while (true) {
        if (i == 0) {
            if (j == 0) {
                break;
            }
            ops.push_back({kInsert, -1, j - 1});
            --j;
        } else if (j >= 1 && same(A[i - 1], B[j - 1])) {
            ops.push_back({kKeep, i - 1, j - 1});
            --i;
            --j;
        } else if (j >= 1 && at(i, j - 1) >= at(i - 1, j)) {
            // Ties go to the insert. The walk runs backwards, so after the reversal a replacement
            // reads delete first, then insert.
            ops.push_back({kInsert, -1, j - 1});
            --j;
        } else {
            ops.push_back({kDelete, i - 1, -1});
            --i;
        }
    }
    std::reverse(ops.begin(), ops.end());

    std::vector<MultiPatch> patches;
    std::size_t k = 0;
    while (k < ops.size()) {
        if (ops[k].type == kKeep) {
            ++k;
            continue;
        }
        std::int64_t oldLen = 0;
        std::string newText;
        std::int64_t lastOld = -1;
        std::int64_t lastNew = -1;
        while (k < ops.size() && ops[k].type != kKeep) {
            if (ops[k].type == kDelete) {
                ++oldLen;
                lastOld = ops[k].oldMidIdx;
            } else {
                newText += B[ops[k].newMidIdx];
                lastNew = ops[k].newMidIdx;
            }
            ++k;
        }
        const bool atEnd = k == ops.size();
        // A run without inserts has no new index of its own, so its end is where the next kept
        // character stands, or the end of the middle. For "xay" and "za" the last run deletes "y"
        // and gives oldLen 1, newEnd 2, oldEnd 3.
        const std::int64_t newEnd = lastNew >= 0 ? lastNew + 1 : (atEnd ? b : ops[k].newMidIdx);
        const std::int64_t oldEnd = lastOld >= 0 ? lastOld + 1 : (atEnd ? a : ops[k].oldMidIdx);
        patches.push_back(MultiPatch{oldLen, newText, prefix + newEnd, prefix + oldEnd});
    }
    return patches;
}

}  // namespace kiv::multipatch::reference
