#pragma once
// The replacement spans that turn one text into another, for corrections that change only what
// differs.

#include <string_view>
#include <vector>

#include "KivMacHelper/multipatch/multi_patch.h"

namespace kiv::multipatch {

// The patches that turn `previous` into `next`, in ascending text order; empty when the texts are
// canonically equivalent. Characters are compared by canonical equivalence.
//
// The common prefix and then the common suffix are trimmed; the changed middles are aligned by a
// longest common subsequence whose backward walk prefers keeping equal characters and, on a tie,
// consuming a character of `next` first. Consecutive non-kept characters form one patch, so two
// patches are always separated by at least one unchanged character. When the product of the two
// middle lengths exceeds 200 000 the whole middle becomes one patch, which bounds time and memory.
//
// Both texts must be valid UTF-8. Pure: no I/O, no failure.
std::vector<MultiPatch> computeMultiPatches(std::string_view previous, std::string_view next);

}  // namespace kiv::multipatch
