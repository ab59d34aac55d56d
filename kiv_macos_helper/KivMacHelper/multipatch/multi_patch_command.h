#pragma once
// "apply-text-multi-patch": correct a text inserted earlier by changing only the spans that differ,
// with the best method the frontmost application and its focused field allow.

#include <optional>
#include <string>

#include "KivMacHelper/platform/platform.h"

namespace kiv::multipatch {

// Tries, in order: a paste diff for terminal-style applications; the accessibility cursor; a paste
// diff when the texts share not even their first character; keyboard navigation for a window of
// at most 80 deleted characters, else the select-to-start replacement or a paste diff; and last,
// retyping. `noDestructiveFallback` forbids the zero-prefix paste diff and the retyping. Emits
// exactly one record or fails with HelperFailure. Writes "[multi-patch] " lines to standard error.
void applyMultiPatchTextDiff(platform::Platform& platform, const std::string& previous,
                             const std::string& next,
                             const std::optional<std::string>& requireFrontmostApp,
                             bool noDestructiveFallback);

}  // namespace kiv::multipatch
