#pragma once
// Applying patches by putting the selection straight onto each span through accessibility, then
// typing the replacement there. Exact and fast wherever the span is, when the field allows it:
// by writing the field's selection (selection mode) or, when that is refused, by clicking just
// inside a character whose bounds the field reports and selecting with Shift+Right Arrow (click
// mode).

#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/multipatch/multi_patch.h"
#include "KivMacHelper/platform/platform.h"

namespace kiv::multipatch {

struct AXCursorResult {
    bool applied = false;
    // "key-event-multi-patch-ax" (selection mode, or nothing to apply),
    // "key-event-multi-patch-ax-click" (click mode), or empty when not applied.
    std::string mode;
};

// The previous text is taken to end where the field's selection ends. Fails only when a typed
// character or a Forward Delete cannot be made ("keyboard_event_unavailable"); declines when the
// click of click mode cannot be made. Writes "[axcursor] " lines to standard error.
AXCursorResult applyMultiPatchWithAXCursor(platform::Platform& platform, std::string_view previous,
                                           const std::vector<MultiPatch>& patches,
                                           const platform::Element& element);

}  // namespace kiv::multipatch
