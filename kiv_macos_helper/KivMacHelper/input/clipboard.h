#pragma once
// Pasting through the general pasteboard: the text as an item that clipboard-history tools know to
// leave out, and the Command+V that makes the frontmost application paste it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/answer.h"

namespace kiv::input {

// How long the pasteboard is given to publish a freshly written item before Command+V asks the
// frontmost application to paste it.
inline constexpr double pauseAfterClipboardWrite = 0.08;

// Replaces the pasteboard's contents with `text`, marked with this program as its source (when it
// has a bundle identifier) and as transient. The previous contents are not kept.
void writeTransientClipboardText(platform::Platform& platform, std::string_view text);

// Posts Command+V, then sends the KeyEventPayload of a paste with these values. Fails with
// "keyboard_event_unavailable", before posting anything when an event cannot be made.
// `checkBeforeAnswer`, when given, runs between the two: its failure is the run's answer instead.
void postPasteShortcut(platform::Platform& platform, report::Answer& answer, std::string mode,
                       std::int64_t deletedCount, std::int64_t insertedCount,
                       std::optional<std::int64_t> modifierWaitMs,
                       const std::function<void()>& checkBeforeAnswer = {});

// Command+V without an answer, for a paste in the middle of a correction. Fails as above.
void postRequiredCmdV(platform::Platform& platform);

}  // namespace kiv::input
