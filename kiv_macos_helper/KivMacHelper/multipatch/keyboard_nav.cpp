#include "KivMacHelper/multipatch/keyboard_nav.h"

#include <algorithm>
#include <string>

#include "KivMacHelper/input/clipboard.h"
#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/input/timing.h"
#include "KivMacHelper/multipatch/coalesce_patches.h"
#include "KivMacHelper/multipatch/field_selection.h"
#include "KivMacHelper/report/helper_failure.h"
#include "KivMacHelper/report/records.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::multipatch {
namespace {

using std::to_string;

constexpr double waitAfterForwardDelete = 0.04;
constexpr double waitBeforePaste = 0.06;
// Longer replacements are pasted: typing them key by key would take longer than the paste.
constexpr std::int64_t longestTypedText = 8;

void replaceSelection(platform::Platform& platform, const KeyboardNavPlan& plan) {
    using Replacement = KeyboardNavPlan::Replacement;
    switch (plan.replacement) {
        case Replacement::type:
            typeOverSelection(platform, plan.newText, plan.selections >= 1);
            platform.clock.sleep(input::pasteSettleDelay(plan.newCharacters));
            break;
        case Replacement::paste:
            pasteOverSelection(platform, plan.newText, plan.newCharacters, plan.selections >= 1);
            break;
        case Replacement::forwardDelete:
            input::postForwardDeletePress(platform);
            platform.clock.sleep(waitAfterForwardDelete);
            break;
        case Replacement::none:
            break;
    }
}

void postArrowRun(platform::Platform& platform, std::int64_t count,
                  void (*post)(platform::Platform&, std::int64_t)) {
    // A zero count posts nothing and costs no pause, as when the span ends at the end of the text.
    if (count > 0) {
        post(platform, count);
        platform.clock.sleep(input::arrowRunSettleDelay(count));
    }
}

// How far a walk got: the step under way, and how many events had reached the field when it began.
struct WalkProgress {
    enum class Step { walkLeft, select, replace, walkBack };
    Step step = Step::walkLeft;
    std::int64_t postedBefore = 0;
};

// The presses of the step under way that reached the field: a press moves the caret once its key
// went down.
std::int64_t pressesDone(const StrategyRun& run, const WalkProgress& progress) {
    return (run.posted() - progress.postedBefore + 1) / 2;
}

// After a walk cut short (the host stopped the run, a key was refused): the caret goes back to the
// end of the text, where the user had it, and a span still selected is let go first, so that the
// user's next key neither lands inside the text nor replaces the span. Best effort: where the
// desktop takes no more keys, it takes none of these either. Whether the host asked the run to
// stop meanwhile: the way back goes on all the same, and the run then answers the stop.
bool returnCaretAfterFailure(StrategyRun& run, const KeyboardNavPlan& plan,
                             const WalkProgress& progress) {
    using Step = WalkProgress::Step;
    platform::Platform& platform = run.platform();
    const std::int64_t done = pressesDone(run, progress);
    std::int64_t rightPresses = plan.leftMoves;
    bool spanSelected = false;
    switch (progress.step) {
        case Step::walkLeft:
            rightPresses = done;
            break;
        case Step::select:
            spanSelected = done > 0;
            break;
        case Step::replace:
            // The replacement's first press, Forward Delete or a character, took the selection.
            spanSelected = run.posted() == progress.postedBefore;
            break;
        case Step::walkBack:
            rightPresses = plan.rightMovesBack - done;
            break;
    }
    if (!spanSelected && rightPresses <= 0) {
        return false;
    }
    const bool stopRequested = platform.runControl.takeStopRequest();
    try {
        if (spanSelected) {
            collapseSelectionToItsEnd(platform);
        }
        postArrowRun(platform, rightPresses, input::postRightArrowPresses);
    } catch (const report::HelperFailure&) {
        // The failure that cut the walk short is the run's answer.
    }
    return stopRequested;
}

void execute(StrategyRun& run, const KeyboardNavPlan& plan) {
    using Step = WalkProgress::Step;
    platform::Platform& platform = run.platform();
    WalkProgress progress;
    const auto begin = [&](Step step) { progress = {step, run.posted()}; };
    try {
        begin(Step::walkLeft);
        postArrowRun(platform, plan.leftMoves, input::postLeftArrows);
        begin(Step::select);
        postArrowRun(platform, plan.selections, input::postShiftLeftArrows);
        begin(Step::replace);
        replaceSelection(platform, plan);
        // Back to the end of the text, where the next correction will expect the caret.
        begin(Step::walkBack);
        postArrowRun(platform, plan.rightMovesBack, input::postRightArrowPresses);
    } catch (const report::HelperFailure&) {
        if (returnCaretAfterFailure(run, plan, progress)) {
            throw report::HelperFailure(report::reasons::interrupted);
        }
        throw;
    }
}

}  // namespace

void deleteSelection(platform::Platform& platform) {
    input::postForwardDeletePress(platform);
    // LibreOffice takes a key typed straight after the deletion into the text it deleted.
    platform.clock.sleep(waitAfterForwardDelete);
}

void pasteOverSelection(platform::Platform& platform, std::string_view text,
                        std::int64_t characters, bool selected) {
    if (selected && !platform.events.editingUnits().typingReplacesSelection) {
        deleteSelection(platform);
    }
    input::writeTransientClipboardText(platform, text);
    platform.clock.sleep(waitBeforePaste);
    input::postRequiredCmdV(platform);
    platform.clock.sleep(input::pasteSettleDelay(characters));
}

bool deletesSelectionFirst(std::string_view text, bool selected, bool typingReplacesSelection) {
    // ASCII's brackets and quotes, and the opening typographic quotes editors pair too.
    constexpr std::string_view openers[] = {"(",      "[",      "{",      "<",      "\"",
                                            "'",      "`",      "\u201C", "\u2018", "\u00AB",
                                            "\u2039", "\u201E", "\u201A"};
    return selected &&
           (!typingReplacesSelection ||
            std::any_of(std::begin(openers), std::end(openers),
                        [text](std::string_view opener) { return text.starts_with(opener); }));
}

void typeOverSelection(platform::Platform& platform, std::string_view text, bool selected) {
    if (deletesSelectionFirst(text, selected,
                              platform.events.editingUnits().typingReplacesSelection)) {
        deleteSelection(platform);
    }
    input::postUnicodeText(platform, text);
}

// For "abcdef" and a window deleting 2 characters up to position 4 with new text "XY", the span is
// "cd". If one arrow press moves over one character, that gives 2 left moves over "ef", 2
// selecting presses, typed text, and 2 moves back.
KeyboardNavPlan planKeyboardNav(const text::CharacterIndex& previous, const MultiPatch& window,
                                std::optional<std::int64_t> selectionLength,
                                platform::TextUnit arrowUnit) {
    using Replacement = KeyboardNavPlan::Replacement;
    const std::int64_t prevChars = previous.characterCount();
    const std::int64_t startChars =
        std::clamp<std::int64_t>(window.prevEndPos - window.oldLen, 0, prevChars);
    const std::int64_t endChars = std::clamp<std::int64_t>(window.prevEndPos, 0, prevChars);
    KeyboardNavPlan plan;
    // An unknown selection counts as none, so no Right Arrow is posted for it.
    plan.collapseSelection = selectionLength.value_or(-1) >= 1;
    // The presses count what the field moves its caret over: characters, in most.
    plan.leftMoves = input::pressesOver(previous.characters(endChars, prevChars), arrowUnit);
    plan.selections = window.oldLen >= 1
                          ? input::pressesOver(previous.characters(startChars, endChars), arrowUnit)
                          : 0;
    // The plan only views the window's text, so the window must outlive the plan.
    plan.newText = window.newText;
    plan.newCharacters = static_cast<std::int64_t>(text::characterCount(window.newText));
    if (!window.newText.empty()) {
        plan.replacement =
            plan.newCharacters <= longestTypedText ? Replacement::type : Replacement::paste;
    } else if (window.oldLen >= 1 &&
               previous.utf16Offset(endChars) > previous.utf16Offset(startChars)) {
        // Reached only when there is no new text and the span really holds something to delete; an
        // empty window keeps `none`, so no delete key can remove a character after the caret.
        plan.replacement = Replacement::forwardDelete;
    }
    // After the edit the caret stands just behind the new text, and what follows it is unchanged,
    // so the same number of presses leads back to the end.
    plan.rightMovesBack = plan.leftMoves;
    return plan;
}

StrategyOutcome applyMultiPatchWithKeyboardNav(StrategyRun& run, report::Answer& answer,
                                               std::string_view previous,
                                               const std::vector<MultiPatch>& patches,
                                               bool readBack) {
    if (patches.empty()) {
        return StrategyOutcome::applied(report::modes::keyEventMultiPatchKeynav);
    }
    platform::Platform& platform = run.platform();
    const std::optional<std::int64_t> selected = fieldSelectionLength(platform);
    if (!selected && !readBack) {
        answer.diagnostic("keynav", "no readable caret or text; declined");
        return StrategyOutcome::declined();
    }
    if (!selected) {
        answer.diagnostic("keynav", "no usable AX selection; assuming cursor at text end");
    }
    const text::CharacterIndex index(previous);
    const MultiPatch window =
        patches.size() >= 2 ? coalescePatchesForKeynav(previous, patches) : patches.front();
    if (patches.size() >= 2) {
        answer.diagnostic("keynav",
                          "coalesced patches=" + to_string(patches.size()) +
                              " windowDeleted=" + to_string(window.oldLen) +
                              " windowInserted=" + to_string(text::utf16Length(window.newText)));
    }
    const platform::EditingUnits units = platform.events.editingUnits();
    // Arrows whose unit is a guess could stop inside a character of several code points.
    if (!input::arrowsSurelyCount(units, previous)) {
        answer.diagnostic("keynav", "unknown editing units; declined");
        return StrategyOutcome::declined();
    }
    KeyboardNavPlan plan = planKeyboardNav(index, window, selected, units.arrows);
    // What the application would not take typed is pasted.
    if (plan.replacement == KeyboardNavPlan::Replacement::type &&
        !input::takesTyped(platform, plan.newText)) {
        plan.replacement = KeyboardNavPlan::Replacement::paste;
    }
    if (plan.collapseSelection) {
        collapseSelectionToItsEnd(platform);
    }
    answer.diagnostic("keynav", "enter prevNSLen=" + to_string(index.utf16Length()) +
                                    " selLen=" + to_string(selected.value_or(-1)) +
                                    " patches=" + to_string(patches.size()) + " effective=1");
    execute(run, plan);
    return StrategyOutcome::applied(report::modes::keyEventMultiPatchKeynav);
}

}  // namespace kiv::multipatch
