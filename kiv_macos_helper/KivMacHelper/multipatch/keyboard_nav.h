#pragma once
// Applying patches with keystrokes alone: from the caret, assumed at the end of the previous text,
// walk left with the arrow keys to the end of each span, select it with Shift+Left Arrow, and
// replace it by typing, pasting or Forward Delete. Works in any field that follows the ordinary
// arrow-key conventions, without asking the field where its caret is.

#include <string_view>
#include <vector>

#include "KivMacHelper/multipatch/multi_patch.h"
#include "KivMacHelper/platform/platform.h"

namespace kiv::multipatch {

// Returns true when every patch was applied (at once for no patches), false when the caret would
// have to move right to reach a patch. Fails with "keyboard_event_unavailable" when an arrow press,
// a typed character or a Forward Delete cannot be made. Writes "[keynav] " lines to standard error.
bool applyMultiPatchWithKeyboardNav(platform::Platform& platform, std::string_view previous,
                                    const std::vector<MultiPatch>& patches);

}  // namespace kiv::multipatch
