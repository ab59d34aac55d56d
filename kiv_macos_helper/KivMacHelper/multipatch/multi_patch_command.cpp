#include "KivMacHelper/multipatch/multi_patch_command.h"

#include "KivMacHelper/context/applications.h"
#include "KivMacHelper/context/terminal_apps.h"
#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/input/clipboard.h"
#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/input/timing.h"
#include "KivMacHelper/insert/field_check.h"
#include "KivMacHelper/insert/text_change.h"
#include "KivMacHelper/insert/text_diff.h"
#include "KivMacHelper/multipatch/ax_cursor.h"
#include "KivMacHelper/multipatch/coalesce_patches.h"
#include "KivMacHelper/multipatch/compute_multi_patches.h"
#include "KivMacHelper/multipatch/keyboard_nav.h"
#include "KivMacHelper/multipatch/retype.h"
#include "KivMacHelper/multipatch/strategy.h"
#include "KivMacHelper/platform/ax_names.h"
#include "KivMacHelper/report/helper_failure.h"
#include "KivMacHelper/report/records.h"
#include "KivMacHelper/text/character_index.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::multipatch {
namespace {

using std::to_string;

// Selecting to the start pays off only for a long tail after the common prefix (UTF-16 units).
constexpr std::int64_t shortestShiftHomeTail = 201;
constexpr double pauseBeforeShiftHome = 0.05;
constexpr double pauseAfterShiftHome = 0.06;

struct Correction {
    platform::Platform& platform;
    report::Answer& answer;
    const std::string& previous;
    const std::string& next;
    const std::optional<std::string>& requireFrontmostApp;
    bool noDestructiveFallback;
    CorrectionPlan plan;
    insert::FieldCheck check;
    // Waited for held modifiers before the first way that posts keys.
    std::int64_t waitedMs = 0;
};

// The field, where it can be read, must show the window's old text replaced by its new text.
void checkCorrected(const Correction& c, bool typed = true) {
    const MultiPatch& window = c.plan.window;
    // The old span is found from its end and length: prevEndPos 8 with oldLen 3 removes the
    // characters [5, 8).
    const std::string removed(
        text::CharacterIndex(c.previous)
            .characters(window.prevEndPos - window.oldLen, window.prevEndPos));
    if (typed) {
        c.check.expectTypedReplacement(c.platform, removed, window.newText);
    } else {
        c.check.expectReplaced(c.platform, removed, window.newText);
    }
}

void writeLine(const Correction& c, const std::string& line) {
    c.answer.diagnostic("multi-patch", line);
}

void sendKeyEvents(const Correction& c, std::string mode, std::int64_t deleted,
                   std::int64_t inserted) {
    c.answer.send(report::KeyEventPayload{true, std::move(mode), deleted, inserted,
                                          input::waitWhenMade(c.waitedMs)});
}

void handToPasteDiff(const Correction& c) {
    insert::applyPasteTextDiff(c.platform, c.answer, c.previous, c.next, c.requireFrontmostApp,
                               c.check, c.waitedMs);
}

// True when the strategy finished the run: it applied (its record is sent here) or it failed
// after touching the field (the run ends with its failure). False when it declined.
bool finished(const Correction& c, const StrategyOutcome& outcome) {
    switch (outcome.kind) {
        case StrategyOutcome::Kind::applied:
            // Checked before the record goes out, so that a check that throws leaves no record of
            // success behind.
            checkCorrected(c);
            // The counts are those of the separate patches, not of the window: two one-character
            // deletions with four kept characters between them report 2, though the window spans
            // 6.
            sendKeyEvents(c, outcome.mode, c.plan.totalDeleted, c.plan.totalInserted);
            return true;
        case StrategyOutcome::Kind::failed:
            // Thrown outside attempt, which would otherwise catch it and might turn it into a
            // decline.
            throw report::HelperFailure(outcome.failure);
        case StrategyOutcome::Kind::declined:
            break;
    }
    return false;
}

bool appliedWithAXCursor(const Correction& c) {
    return finished(
        c, attempt(c.platform, [&c](StrategyRun& run) {
            // Looked up inside the attempt, so that a HelperFailure here counts as a decline and
            // the next method gets its turn.
            const platform::Element element = context::focusedElement(run.platform().accessibility);
            return applyMultiPatchWithAXCursor(run, c.answer, c.previous, {c.plan.window}, element);
        }));
}

// Whether the retype fallback could type what it retypes; what the application would not take
// typed goes by the paste diff instead.
bool retypedTextTakesTyped(const Correction& c) {
    const std::string retyped =
        insert::suffix(c.next, text::commonPrefixCharacters(c.previous, c.next));
    return input::takesTyped(c.platform, retyped) || !input::typedByKeys(retyped);
}

void navigateOrRetype(const Correction& c) {
    const StrategyOutcome outcome = attempt(c.platform, [&c](StrategyRun& run) {
        return applyMultiPatchWithKeyboardNav(run, c.answer, c.previous, {c.plan.window},
                                              c.check.checked());
    });
    if (finished(c, outcome)) {
        return;
    }
    if (c.noDestructiveFallback) {
        writeLine(c, "ax-skip: prevNSLen=" + to_string(c.plan.previousUnits) +
                         " totalDeleted=" + to_string(c.plan.totalDeleted) +
                         " totalInserted=" + to_string(c.plan.totalInserted));
        sendKeyEvents(c, report::modes::keyEventMultiPatchAxSkip, 0, 0);
    } else if (retypedTextTakesTyped(c)) {
        applyMultiPatchWithRetyping(
            c.platform, c.answer, c.previous, c.next, c.plan.patches, c.check,
            [&c] { checkCorrected(c); }, input::waitWhenMade(c.waitedMs));
    } else {
        writeLine(c, "retype-pasted: characters the keyboard does not type");
        handToPasteDiff(c);
    }
}

// Whether the field's selection ends exactly where the previous text does, so that
// Shift+Command+Home selects all of it (and whatever stands before it in the field).
bool caretEndsThePreviousText(const Correction& c) {
    try {
        const platform::Element element = context::focusedElement(c.platform.accessibility);
        const auto range = context::attributeRange(c.platform.accessibility, element,
                                                   platform::ax::selectedTextRange);
        // With a previous text of 300 units, a caret at 300 and a selection of 10 units from 290
        // both match. A field without a range does not.
        return range && range->location + range->length == c.plan.previousUnits;
    } catch (const report::HelperFailure&) {
        return false;
    }
}

void replaceFromTheStart(const Correction& c) {
    if (context::skipIfFrontmostAppMismatch(c.platform, c.answer, c.requireFrontmostApp)) {
        return;
    }
    platform::Platform& platform = c.platform;
    const std::int64_t waitedMs = c.waitedMs + input::awaitModifierKeysReleased(platform);
    platform.clock.sleep(pauseBeforeShiftHome);
    writeLine(c, "ax-shift-home backspaces=" + to_string(c.plan.tailUnits));
    input::postShiftCmdHomeKey(platform);
    platform.clock.sleep(pauseAfterShiftHome);
    input::writeTransientClipboardText(platform, c.next);
    platform.clock.sleep(input::pauseAfterClipboardWrite);
    input::postPasteShortcut(platform, c.answer, report::modes::keyEventAxShiftHome,
                             c.plan.previousUnits, text::utf16Length(c.next), waitedMs,
                             [&c] { checkCorrected(c, false); });
}

void replaceLargeWindow(const Correction& c) {
    // With 500 units and a common prefix of 250, the tail of 250 qualifies and the caret is read;
    // with a prefix of 400, the tail of 100 goes to the paste diff without that read.
    if (c.plan.tailUnits >= shortestShiftHomeTail && caretEndsThePreviousText(c)) {
        replaceFromTheStart(c);
        return;
    }
    writeLine(c, "large-window=" + to_string(c.plan.window.oldLen) + " paste-diff");
    handToPasteDiff(c);
}

}  // namespace

CorrectionPlan planCorrection(const std::string& previous, const std::string& next) {
    CorrectionPlan plan;
    plan.patches = computeMultiPatches(previous, next);
    const text::CharacterIndex previousIndex(previous);
    plan.prefix = text::commonPrefixCharacters(previous, next);
    // An empty previous text shares no prefix either, but it holds nothing that would have to be
    // replaced, so it counts as anchored.
    plan.anchored = previous.empty() || plan.prefix != 0;
    plan.previousCharacters = previousIndex.characterCount();
    plan.nextCharacters = static_cast<std::int64_t>(text::characterCount(next));
    plan.previousUnits = previousIndex.utf16Length();
    // From "cat" to "cart" the prefix is 2 characters, so the tail is 3 - 2 = 1 unit. The offset
    // is converted because a character may take several units.
    plan.tailUnits = plan.previousUnits - previousIndex.utf16Offset(plan.prefix);
    for (const MultiPatch& patch : plan.patches) {
        plan.totalDeleted += patch.oldLen;
        plan.totalInserted += static_cast<std::int64_t>(text::characterCount(patch.newText));
    }
    // Without patches the window keeps its zeros; applyMultiPatchTextDiff returns before it would
    // use them.
    if (!plan.patches.empty()) {
        plan.window = coalescePatchesForKeynav(previous, plan.patches);
    }
    return plan;
}

void applyMultiPatchTextDiff(platform::Platform& platform, report::Answer& answer,
                             const std::string& previous, const std::string& next,
                             const std::optional<std::string>& requireFrontmostApp,
                             bool noDestructiveFallback) {
    if (!insert::proceedWithTextChange(platform, answer, requireFrontmostApp)) {
        return;
    }
    Correction c{platform,
                 answer,
                 previous,
                 next,
                 requireFrontmostApp,
                 noDestructiveFallback,
                 planCorrection(previous, next),
                 insert::FieldCheck::ofFocusedField(platform)};
    // Every way below puts in at most the text after the common beginning.
    insert::requireCarriedText(insert::suffix(next, c.plan.prefix),
                               report::reasons::textVerificationFailed);
    if (c.plan.patches.empty()) {
        sendKeyEvents(c, report::modes::keyEventMultiPatch, 0, 0);
        return;
    }
    if (c.plan.patches.size() >= 2) {
        writeLine(c, "selection-window-coalesced patches=" + to_string(c.plan.patches.size()) +
                         " windowDeleted=" + to_string(c.plan.window.oldLen) +
                         " windowInserted=" + to_string(text::utf16Length(c.plan.window.newText)));
    }
    const report::FrontmostAppPayload frontmost = context::currentFrontmostApp(platform.workspace);
    if (context::appUsesTerminalKeyBindings(frontmost.name, frontmost.bundleIdentifier)) {
        writeLine(c, "terminal-safe-paste-diff app=" + frontmost.name.value_or("<none>") +
                         " bundle=" + frontmost.bundleIdentifier.value_or("<none>"));
        handToPasteDiff(c);
        return;
    }
    c.waitedMs = input::awaitModifierKeysReleased(platform);
    if (appliedWithAXCursor(c)) {
        return;
    }
    if (!c.plan.anchored && !noDestructiveFallback) {
        writeLine(c,
                  "zero-prefix-paste-fallback prevChars=" + to_string(c.plan.previousCharacters) +
                      " nextChars=" + to_string(c.plan.nextCharacters) +
                      " patches=" + to_string(c.plan.patches.size()));
        handToPasteDiff(c);
        return;
    }
    if (c.plan.window.oldLen <= largestKeyedWindow) {
        navigateOrRetype(c);
    } else {
        replaceLargeWindow(c);
    }
}

}  // namespace kiv::multipatch
