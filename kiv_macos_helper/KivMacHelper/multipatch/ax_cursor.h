#pragma once
// Applying patches by putting the selection straight onto each span through accessibility, then
// typing the replacement there (pasting one too long to type). Exact and fast wherever the span
// is, when the field allows it: by writing the field's selection (selection mode) or, when that is
// refused, by clicking just inside a character whose bounds the field reports and selecting with
// Shift+Right Arrow (click mode).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "KivMacHelper/multipatch/multi_patch.h"
#include "KivMacHelper/multipatch/strategy.h"
#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/report/answer.h"
#include "KivMacHelper/text/character_index.h"

namespace kiv::multipatch {

// One span as the field counts it (UTF-16 units from the start of the field's text).
struct SpanEdit {
    std::int64_t start = 0;         // absStart
    std::int64_t deletedUnits = 0;  // delNS
    std::int64_t deletedCharacters = 0;
    std::int64_t selectPresses = 0;  // Shift+Right Arrow presses over the span, in click mode
    std::string_view newText;
    std::int64_t newCharacters = 0;
};

// Where the previous text stands in the field and what to do there, from the last span to the
// first so that earlier offsets stay valid.
struct AXCursorPlan {
    std::int64_t previousUnits = 0;  // prevNSLen
    std::int64_t cursorEnd = 0;      // where the field's selection ends
    std::int64_t base = 0;           // absBase: where the previous text starts in the field
    std::vector<SpanEdit> spans;
    std::int64_t correctedEnd = 0;   // where the corrected text will end in the field
    std::int64_t unchangedTail = 0;  // Right Arrow presses over the text after the last span
};

// Nothing when the field holds less text before its selection's end than the previous text;
// `arrowUnit` is what one arrow press moves over in the field. Pure.
std::optional<AXCursorPlan> planAXCursor(const text::CharacterIndex& previous,
                                         const std::vector<MultiPatch>& patches,
                                         platform::Range selection, platform::TextUnit arrowUnit);

// The previous text is taken to end where the field's selection ends. Applied with mode
// keyEventMultiPatchAx (selection mode, or nothing to apply) or keyEventMultiPatchAxClick (click
// mode); declined when the field cannot be driven this way. Throws when a key or click cannot be
// made or posted. A span selected for a replacement that could then not be typed is put back, so
// that the field counts as untouched. Writes "[axcursor] " diagnostic lines.
StrategyOutcome applyMultiPatchWithAXCursor(StrategyRun& run, report::Answer& answer,
                                            std::string_view previous,
                                            const std::vector<MultiPatch>& patches,
                                            const platform::Element& element);

}  // namespace kiv::multipatch
