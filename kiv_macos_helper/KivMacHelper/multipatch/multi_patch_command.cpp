#include "KivMacHelper/multipatch/multi_patch_command.h"

#include <vector>

#include "KivMacHelper/cli/helper_failure.h"
#include "KivMacHelper/cli/json_writer.h"
#include "KivMacHelper/context/accessibility.h"
#include "KivMacHelper/context/applications.h"
#include "KivMacHelper/context/terminal_apps.h"
#include "KivMacHelper/input/clipboard.h"
#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/input/timing.h"
#include "KivMacHelper/insert/text_change.h"
#include "KivMacHelper/insert/text_diff.h"
#include "KivMacHelper/multipatch/ax_cursor.h"
#include "KivMacHelper/multipatch/coalesce_patches.h"
#include "KivMacHelper/multipatch/compute_multi_patches.h"
#include "KivMacHelper/multipatch/keyboard_nav.h"
#include "KivMacHelper/multipatch/retype.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::multipatch {
namespace {

using std::to_string;

constexpr std::int64_t largestNavigatedWindow = 80;
constexpr std::int64_t shortestShiftHomeTail = 201;
constexpr double pauseBeforeShiftHome = 0.05;
constexpr double pauseAfterShiftHome = 0.06;

// Everything the decision needs, worked out once before anything is posted.
struct Correction {
    const std::string& previous;
    const std::string& next;
    const std::optional<std::string>& requireFrontmostApp;
    bool noDestructiveFallback;
    std::vector<MultiPatch> patches;
    bool anchored = true;
    std::int64_t totalDeleted = 0;
    std::int64_t totalInserted = 0;
    MultiPatch window;
};

std::int64_t characterCountOf(std::string_view text) {
    return static_cast<std::int64_t>(text::characterCount(text));
}

void writeLine(platform::Platform& platform, const std::string& line) {
    platform.console.writeStandardError("[multi-patch] " + line + "\n");
}

void emitKeyEvents(platform::Platform& platform, std::string mode, std::int64_t deleted,
                   std::int64_t inserted) {
    cli::emitJSON(platform.console,
                  cli::KeyEventPayload{true, std::move(mode), deleted, inserted, std::nullopt});
}

void handToPasteDiff(platform::Platform& platform, const Correction& c) {
    insert::applyPasteTextDiff(platform, c.previous, c.next, c.requireFrontmostApp);
}

// The accessibility cursor, when there is a focused element and it takes the window. Its failures
// only mean that it did not apply.
bool appliedWithAXCursor(platform::Platform& platform, const Correction& c) {
    AXCursorResult result;
    try {
        const platform::Element element = context::focusedElement(platform.accessibility);
        result = applyMultiPatchWithAXCursor(platform, c.previous, {c.window}, element);
    } catch (const cli::HelperFailure&) {
        return false;
    }
    if (result.applied) {
        emitKeyEvents(platform, result.mode, c.totalDeleted, c.totalInserted);
    }
    return result.applied;
}

bool appliedWithKeyboardNav(platform::Platform& platform, const Correction& c) {
    try {
        return applyMultiPatchWithKeyboardNav(platform, c.previous, {c.window});
    } catch (const cli::HelperFailure&) {
        return false;
    }
}

void navigateOrRetype(platform::Platform& platform, const Correction& c) {
    if (appliedWithKeyboardNav(platform, c)) {
        emitKeyEvents(platform, "key-event-multi-patch-keynav", c.totalDeleted, c.totalInserted);
    } else if (c.noDestructiveFallback) {
        writeLine(platform, "ax-skip: prevNSLen=" + to_string(text::utf16Length(c.previous)) +
                                " totalDeleted=" + to_string(c.totalDeleted) +
                                " totalInserted=" + to_string(c.totalInserted));
        emitKeyEvents(platform, "key-event-multi-patch-ax-skip", 0, 0);
    } else {
        applyMultiPatchWithRetyping(platform, c.previous, c.next, c.patches);
    }
}

// Whether the field's selection ends exactly where the previous text does, so that
// Shift+Command+Home selects all of it (and whatever stands before it in the field).
bool caretEndsThePreviousText(platform::Platform& platform, std::int64_t prevNSLen) {
    try {
        const platform::Element element = context::focusedElement(platform.accessibility);
        const auto range =
            context::attributeRange(platform.accessibility, element, "AXSelectedTextRange");
        return range && range->location + range->length == prevNSLen;
    } catch (const cli::HelperFailure&) {
        return false;
    }
}

void replaceFromTheStart(platform::Platform& platform, const Correction& c,
                         std::int64_t tailNSLen) {
    if (context::skipIfFrontmostAppMismatch(platform, c.requireFrontmostApp)) {
        return;
    }
    const std::int64_t waitedMs = input::waitForModifierKeysToRelease(platform);
    platform.clock.sleep(pauseBeforeShiftHome);
    writeLine(platform, "ax-shift-home backspaces=" + to_string(tailNSLen));
    input::postShiftCmdHomeKey(platform);
    platform.clock.sleep(pauseAfterShiftHome);
    input::writeTransientClipboardText(platform, c.next);
    platform.clock.sleep(input::pauseAfterClipboardWrite);
    input::postPasteShortcut(platform, "key-event-ax-shift-home", text::utf16Length(c.previous),
                             text::utf16Length(c.next), waitedMs);
}

void replaceLargeWindow(platform::Platform& platform, const Correction& c) {
    const std::int64_t prefix = insert::commonPrefixCount(c.previous, c.next);
    const std::int64_t prevNSLen = text::utf16Length(c.previous);
    const std::int64_t tailNSLen = prevNSLen - text::utf16OffsetOfCharacter(c.previous, prefix);
    if (tailNSLen >= shortestShiftHomeTail && caretEndsThePreviousText(platform, prevNSLen)) {
        replaceFromTheStart(platform, c, tailNSLen);
        return;
    }
    writeLine(platform, "large-window=" + to_string(c.window.oldLen) + " paste-diff");
    handToPasteDiff(platform, c);
}

}  // namespace

void applyMultiPatchTextDiff(platform::Platform& platform, const std::string& previous,
                             const std::string& next,
                             const std::optional<std::string>& requireFrontmostApp,
                             bool noDestructiveFallback) {
    if (!insert::proceedWithTextChange(platform, requireFrontmostApp)) {
        return;
    }
    Correction c{previous,
                 next,
                 requireFrontmostApp,
                 noDestructiveFallback,
                 computeMultiPatches(previous, next),
                 true,
                 0,
                 0,
                 {}};
    const std::int64_t prefix = insert::commonPrefixCount(previous, next);
    if (c.patches.empty()) {
        emitKeyEvents(platform, "key-event-multi-patch", 0, 0);
        return;
    }
    c.anchored = previous.empty() || prefix != 0;
    for (const MultiPatch& patch : c.patches) {
        c.totalDeleted += patch.oldLen;
        c.totalInserted += characterCountOf(patch.newText);
    }
    c.window = c.patches.front();
    if (c.patches.size() >= 2) {
        c.window = coalescePatchesForKeynav(previous, c.patches);
        writeLine(platform,
                  "selection-window-coalesced patches=" + to_string(c.patches.size()) +
                      " windowDeleted=" + to_string(c.window.oldLen) +
                      " windowInserted=" + to_string(text::utf16Length(c.window.newText)));
    }

    const cli::FrontmostAppPayload frontmost = context::currentFrontmostApp(platform.workspace);
    if (context::appUsesTerminalKeyBindings(frontmost.name, frontmost.bundleIdentifier)) {
        writeLine(platform, "terminal-safe-paste-diff app=" + frontmost.name.value_or("<none>") +
                                " bundle=" + frontmost.bundleIdentifier.value_or("<none>"));
        handToPasteDiff(platform, c);
        return;
    }
    if (appliedWithAXCursor(platform, c)) {
        return;
    }
    if (!c.anchored && !noDestructiveFallback) {
        writeLine(platform,
                  "zero-prefix-paste-fallback prevChars=" + to_string(characterCountOf(previous)) +
                      " nextChars=" + to_string(characterCountOf(next)) +
                      " patches=" + to_string(c.patches.size()));
        handToPasteDiff(platform, c);
        return;
    }
    if (c.window.oldLen <= largestNavigatedWindow) {
        navigateOrRetype(platform, c);
    } else {
        replaceLargeWindow(platform, c);
    }
}

}  // namespace kiv::multipatch
