#include "KivMacHelper/insert/text_diff.h"

#include "KivMacHelper/context/applications.h"
#include "KivMacHelper/context/terminal_apps.h"
#include "KivMacHelper/input/clipboard.h"
#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/input/timing.h"
#include "KivMacHelper/insert/field_check.h"
#include "KivMacHelper/insert/text_change.h"
#include "KivMacHelper/report/helper_failure.h"
#include "KivMacHelper/report/records.h"
#include "KivMacHelper/text/characters.h"

namespace kiv::insert {
namespace {

constexpr double pauseBeforeBackspaces = 0.05;

// What changes at the end: the previous text's end to erase, the next text's end to put in.
struct EndChange {
    std::string deleted;
    // Characters, for the answer; the number of Backspaces can differ and is worked out in
    // eraseBackwards.
    std::int64_t deletedCount = 0;
    std::string inserted;
    std::int64_t insertedCount = 0;
};

// From "hello wurld" to "hello world" the prefix is 7 characters, so "urld" is deleted and "orld"
// inserted, 4 each. Everything after the first difference is redone, even where the texts agree
// again.
EndChange endChange(std::string_view previous, std::string_view next) {
    const std::int64_t prefix = text::commonPrefixCharacters(previous, next);
    std::string deleted = suffix(previous, prefix);
    std::string inserted = suffix(next, prefix);
    const auto deletedCount = static_cast<std::int64_t>(text::characterCount(deleted));
    const auto insertedCount = static_cast<std::int64_t>(text::characterCount(inserted));
    return {std::move(deleted), deletedCount, std::move(inserted), insertedCount};
}

// Erases what the caret follows with as many Backspaces as the application needs for it. A field
// that can be read must then show exactly that gone (pressMissingBackspaces) before anything is
// put in its place; one that cannot is given its Backspaces paced.
void eraseBackwards(platform::Platform& platform, const FieldCheck& check,
                    const EndChange& change) {
    const std::int64_t presses =
        input::pressesOver(change.deleted, platform.events.editingUnits().backspace);
    // Presses lost from a quick run show up when the field is read, so only an unreadable field
    // needs the slower pace.
    if (check.checked()) {
        input::postBackspaces(platform, presses);
    } else {
        input::postPacedBackspaces(platform, presses);
    }
    // Ten presses wait 10 x 0.006 + 0.02 = 0.08 s. With nothing to delete the wait is 0 and the
    // check below returns at once.
    platform.clock.sleep(input::backspaceSettleDelay(presses));
    pressMissingBackspaces(platform, check, check.textBefore(), change.deleted);
}

// Backspaces over the changed end, then a paste of the new end, the field read back through
// `check`. `waitedBeforeMs` is what the correction already waited for modifiers before it came
// here; the record counts it with this wait.
void pasteTextDiff(platform::Platform& platform, report::Answer& answer, const EndChange& change,
                   const FieldCheck& check, std::int64_t waitedBeforeMs) {
    requireCarriedText(change.inserted, report::reasons::textVerificationFailed);
    requireSureErasure(platform, check, change.deleted);
    const std::int64_t waitedMs = waitedBeforeMs + input::awaitModifierKeysReleased(platform);
    platform.clock.sleep(pauseBeforeBackspaces);
    eraseBackwards(platform, check, change);
    if (!change.inserted.empty()) {
        input::writeTransientClipboardText(platform, change.inserted);
        platform.clock.sleep(input::pauseAfterClipboardWrite);
        input::postPasteShortcut(
            platform, answer, report::modes::keyEventPasteDiff, change.deletedCount,
            change.insertedCount, waitedMs,
            [&] { check.expectReplaced(platform, change.deleted, change.inserted); });
        platform.clock.sleep(input::pasteSettleDelay(change.insertedCount));
        return;
    }
    platform.clock.sleep(input::pasteSettleDelay(0));
    answer.send(report::KeyEventPayload{true, report::modes::keyEventPasteDiff, change.deletedCount,
                                        0, waitedMs});
}

}  // namespace

// A readable field passes whatever the units, because a shortfall can be seen and made up later.
// Must run before the first Backspace.
void requireSureErasure(platform::Platform& platform, const FieldCheck& check,
                        std::string_view deleted) {
    if (!check.checked() &&
        !input::editingKeysSurelyCount(platform.events.editingUnits(), deleted)) {
        throw report::HelperFailure(report::reasons::keyboardEventUnavailable);
    }
}

// Expects the first Backspaces to be posted already, as an unchanged field ends in a timeout. If
// "e" with U+0301 (3 bytes) has lost only its accent, 2 bytes are gone and one more Backspace is
// posted.
void pressMissingBackspaces(platform::Platform& platform, const FieldCheck& check,
                            std::string_view before, std::string_view deleted) {
    std::size_t erasedAtLastPress = 0;
    for (;;) {
        const Erasure shown = check.awaitErasure(platform, before, deleted, erasedAtLastPress);
        if (shown.complete) {
            return;
        }
        // The next wait must show more gone than this, so an old reading cannot trigger another
        // press, and the loop ends because the erased part has to keep growing.
        erasedAtLastPress = shown.erasedBytes;
        input::postBackspaces(platform, 1);
        platform.clock.sleep(input::backspaceSettleDelay(1));
    }
}

// `count` is how many characters to skip, not to keep: suffix("hello", 2) is "llo".
std::string suffix(std::string_view text, std::int64_t count) {
    return std::string(text.substr(text::byteOffsetOfCharacter(text, count)));
}

void applyPasteTextDiff(platform::Platform& platform, report::Answer& answer,
                        const std::string& previous, const std::string& next,
                        const std::optional<std::string>& requireFrontmostApp) {
    if (!proceedWithTextChange(platform, answer, requireFrontmostApp)) {
        return;
    }
    pasteTextDiff(platform, answer, endChange(previous, next), FieldCheck::ofFocusedField(platform),
                  0);
}

void applyPasteTextDiff(platform::Platform& platform, report::Answer& answer,
                        const std::string& previous, const std::string& next,
                        const std::optional<std::string>& requireFrontmostApp,
                        const FieldCheck& check, std::int64_t waitedBeforeMs) {
    if (!proceedWithTextChange(platform, answer, requireFrontmostApp)) {
        return;
    }
    pasteTextDiff(platform, answer, endChange(previous, next), check, waitedBeforeMs);
}

void applyTextDiff(platform::Platform& platform, report::Answer& answer,
                   const std::string& previous, const std::string& next,
                   const std::optional<std::string>& requireFrontmostApp) {
    if (!proceedWithTextChange(platform, answer, requireFrontmostApp)) {
        return;
    }
    const EndChange change = endChange(previous, next);
    const report::FrontmostAppPayload frontmost = context::currentFrontmostApp(platform.workspace);
    if (context::appUsesTerminalKeyBindings(frontmost.name, frontmost.bundleIdentifier)) {
        answer.diagnostic("text-diff",
                          "terminal-safe-paste-diff app=" + frontmost.name.value_or("<none>") +
                              " bundle=" + frontmost.bundleIdentifier.value_or("<none>"));
        applyPasteTextDiff(platform, answer, previous, next, requireFrontmostApp);
        return;
    }
    const FieldCheck check = FieldCheck::ofFocusedField(platform);
    // What the application would not take typed goes by the paste diff, as a terminal's does.
    if (!input::takesTyped(platform, change.inserted) && input::typedByKeys(change.inserted)) {
        pasteTextDiff(platform, answer, change, check, 0);
        return;
    }
    requireSureErasure(platform, check, change.deleted);
    input::requireTakesTyped(platform, change.inserted);
    const bool posts = !change.deleted.empty() || !change.inserted.empty();
    const std::int64_t waitedMs = posts ? input::awaitModifierKeysReleased(platform) : 0;
    eraseBackwards(platform, check, change);
    input::postUnicodeText(platform, change.inserted);
    platform.clock.sleep(input::typeSettleDelay(change.insertedCount));
    check.expectTypedReplacement(platform, change.deleted, change.inserted);
    answer.send(report::KeyEventPayload{true, report::modes::keyEventDiff, change.deletedCount,
                                        change.insertedCount, input::waitWhenMade(waitedMs)});
}

}  // namespace kiv::insert
