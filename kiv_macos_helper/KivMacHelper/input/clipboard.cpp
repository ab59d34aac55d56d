#include "KivMacHelper/input/clipboard.h"

#include "KivMacHelper/cli/helper_failure.h"
#include "KivMacHelper/cli/json_writer.h"
#include "KivMacHelper/input/keyboard.h"

namespace kiv::input {

void writeTransientClipboardText(platform::Platform& platform, std::string_view text) {
    // The pasteboard's answers are not used: a refused write leaves what it holds, and the paste
    // that follows pastes that.
    platform.pasteboard.clearContents();
    platform.pasteboard.setString(text, platform::pasteboardTypeString);
    if (const auto bundleIdentifier = platform.workspace.mainBundleIdentifier()) {
        platform.pasteboard.setString(*bundleIdentifier, "org.nspasteboard.source");
    }
    platform.pasteboard.setData("", "org.nspasteboard.TransientType");
}

void postPasteShortcut(platform::Platform& platform, std::string mode, std::int64_t deletedCount,
                       std::int64_t insertedCount, std::optional<std::int64_t> modifierWaitMs) {
    if (!postCmdVEvent(platform)) {
        throw cli::HelperFailure("keyboard_event_unavailable");
    }
    cli::emitJSON(platform.console, cli::KeyEventPayload{true, std::move(mode), deletedCount,
                                                         insertedCount, modifierWaitMs});
}

}  // namespace kiv::input
