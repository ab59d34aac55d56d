#pragma once
// "apply-text-multi-patch": correct a text inserted earlier by changing only the spans that differ,
// with the best method the frontmost application and its focused field allow.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/multipatch/multi_patch.h"
#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/answer.h"

namespace kiv::multipatch {

// Everything the choice of method needs that the two texts decide, worked out once before anything
// is posted.
struct CorrectionPlan {
    std::vector<MultiPatch> patches;
    MultiPatch window;        // the patches merged into one span, for the one-span strategies
    std::int64_t prefix = 0;  // characters the texts share at the start
    bool anchored = true;     // they share a first character, or previous is empty
    std::int64_t totalDeleted = 0;
    std::int64_t totalInserted = 0;
    std::int64_t previousCharacters = 0;
    std::int64_t nextCharacters = 0;
    std::int64_t previousUnits = 0;  // UTF-16 length of previous
    std::int64_t tailUnits = 0;      // UTF-16 length of previous after the common prefix
};

CorrectionPlan planCorrection(const std::string& previous, const std::string& next);

// Tries, in order: a paste diff for terminal-style applications; the accessibility cursor; a paste
// diff when the texts share not even their first character; keyboard navigation for a window of
// at most 80 deleted characters, else the select-to-start replacement or a paste diff; and last,
// retyping. `noDestructiveFallback` forbids the zero-prefix paste diff and the retyping.
//
// Only a strategy that declined before touching the field hands over to the next one; one that
// fails after posting ends the run with its failure. Sends exactly one record or fails with
// HelperFailure. Writes "[multi-patch] " diagnostic lines.
void applyMultiPatchTextDiff(platform::Platform& platform, report::Answer& answer,
                             const std::string& previous, const std::string& next,
                             const std::optional<std::string>& requireFrontmostApp,
                             bool noDestructiveFallback);

}  // namespace kiv::multipatch
