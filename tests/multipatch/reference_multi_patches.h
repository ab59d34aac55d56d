#pragma once
// A plain, unoptimised computation of the multi-patch list, step by step as the algorithm is
// stated: whole-text equality first, a 64-bit table, a canonical comparison in every cell and an
// explicit list of edit operations. The tests, the fuzz target and the benchmark hold the fast
// implementation against it.

#include <string_view>
#include <vector>

#include "KivMacHelper/multipatch/multi_patch.h"

namespace kiv::multipatch::reference {

std::vector<MultiPatch> referenceMultiPatches(std::string_view previous, std::string_view next);

}  // namespace kiv::multipatch::reference
