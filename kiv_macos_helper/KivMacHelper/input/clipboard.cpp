/*
 * Puts text on the pasteboard and posts the shortcut that pastes it. The write has to come first,
 * and nothing here waits between the two, so the caller must leave pauseAfterClipboardWrite in
 * between.
 */
#include "KivMacHelper/input/clipboard.h"

#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::input {

void writeTransientClipboardText(platform::Platform& platform, std::string_view text) {
    // The pasteboard's answers are not used: a refused write leaves what it holds, and the paste
    // that follows pastes that.
    platform.pasteboard.clearContents();
    // The markers below are added as further types beside the text, so no second clear may come
    // between them.
    platform.pasteboard.setString(text, platform::pasteboardTypeString);
    if (const auto bundleIdentifier = platform.workspace.mainBundleIdentifier()) {
        platform.pasteboard.setString(*bundleIdentifier, "org.nspasteboard.source");
    }
    platform.pasteboard.setData("", "org.nspasteboard.TransientType");
}

void postRequiredCmdV(platform::Platform& platform) {
    if (!postCmdVEvent(platform)) {
        throw report::HelperFailure(report::reasons::keyboardEventUnavailable);
    }
}

void postPasteShortcut(platform::Platform& platform, report::Answer& answer, std::string mode,
                       std::int64_t deletedCount, std::int64_t insertedCount,
                       std::optional<std::int64_t> modifierWaitMs,
                       const std::function<void()>& checkBeforeAnswer) {
    postRequiredCmdV(platform);
    // An empty function tests false and is skipped. If the check throws, no answer is sent from
    // here, though Command+V has already been posted.
    if (checkBeforeAnswer) {
        checkBeforeAnswer();
    }
    answer.send(report::KeyEventPayload{true, std::move(mode), deletedCount, insertedCount,
                                        modifierWaitMs});
}

}  // namespace kiv::input
