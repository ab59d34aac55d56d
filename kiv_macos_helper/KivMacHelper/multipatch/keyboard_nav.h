#pragma once
// Applying patches with keystrokes alone: from the caret, assumed at the end of the previous text,
// walk left with the arrow keys to the end of the span, select it with Shift+Left Arrow, and
// replace it by typing, pasting or Forward Delete. Works in any field that follows the ordinary
// arrow-key conventions, without asking the field where its caret is. Several patches are merged
// into one window first.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "KivMacHelper/multipatch/multi_patch.h"
#include "KivMacHelper/multipatch/strategy.h"
#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/report/answer.h"
#include "KivMacHelper/text/character_index.h"

namespace kiv::multipatch {

// What keyboard navigation posts, worked out from the texts and the field's selection before
// anything is posted.
struct KeyboardNavPlan {
    enum class Replacement { none, type, paste, forwardDelete };
    bool collapseSelection = false;  // Right Arrow first: the field holds a selection
    std::int64_t leftMoves = 0;      // from the end of the text to the end of the span
    std::int64_t selections = 0;     // Shift+Left Arrow presses over the span
    Replacement replacement = Replacement::none;
    std::string_view newText;
    std::int64_t newCharacters = 0;
    std::int64_t rightMovesBack = 0;  // past the unchanged characters after the span
};

// The plan for one window of `previous`; `selectionLength` is the field's selection length, when it
// tells it; `arrowUnit` what one arrow press moves over in the field. Pure.
KeyboardNavPlan planKeyboardNav(const text::CharacterIndex& previous, const MultiPatch& window,
                                std::optional<std::int64_t> selectionLength,
                                platform::TextUnit arrowUnit);

// Pastes `text` (`characters` long) over the field's selection and waits for it to settle: how a
// correction puts in a replacement too long to type.
void pasteOverSelection(platform::Platform& platform, std::string_view text,
                        std::int64_t characters);

// Whether `text` typed over a selection goes after a Forward Delete of it: when it opens with a
// bracket or quote, which an editor that pairs them wraps around a selection instead of replacing
// it. Every toolkit's Forward Delete takes a selection whole.
bool deletesSelectionFirst(std::string_view text, bool selected);

// Types `text` at the field's caret, deleting the selection first where deletesSelectionFirst
// says. The caller waits for the text to settle.
void typeOverSelection(platform::Platform& platform, std::string_view text, bool selected);

// Applied (mode keyEventMultiPatchKeynav) when every patch was applied, at once for no patches.
// `readBack`: whether the field's text is read back after the edit. Declined, with nothing
// posted, when the field tells neither where its caret is nor, afterwards, what its text became:
// the arrows would walk from a caret nobody saw, and nothing would show where they went. Throws
// "keyboard_event_unavailable" when a key cannot be made or posted. Writes "[keynav] " diagnostic
// lines.
StrategyOutcome applyMultiPatchWithKeyboardNav(StrategyRun& run, report::Answer& answer,
                                               std::string_view previous,
                                               const std::vector<MultiPatch>& patches,
                                               bool readBack);

}  // namespace kiv::multipatch
