#pragma once
// Merging several patches into one window, for appliers that can select only one span.

#include <string_view>
#include <vector>

#include "KivMacHelper/multipatch/multi_patch.h"

namespace kiv::multipatch {

// One patch covering everything from the start of the first patch to the end of the last, in
// `previous` (the text the patches were computed from); its new text is what that whole stretch
// must become, unchanged gaps included. An empty list gives (0, "", 0, 0); a single patch comes
// back unchanged. Pure: no I/O, no failure.
MultiPatch coalescePatchesForKeynav(std::string_view previous,
                                    const std::vector<MultiPatch>& patches);

}  // namespace kiv::multipatch
