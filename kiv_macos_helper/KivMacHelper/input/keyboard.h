#pragma once
// Synthetic keystrokes posted to the frontmost application. Every operation that can fail throws
// HelperFailure("keyboard_event_unavailable") when the desktop cannot make an event; presses
// posted before that stay posted.

#include <cstdint>
#include <string_view>

#include "KivMacHelper/platform/platform.h"

namespace kiv::input {

// One key-down/key-up pair per character, each carrying all of the character's UTF-16 units, back
// to back.
void postUnicodeText(platform::Platform& platform, std::string_view text);

// `count` presses (none below 1). Runs of more than four are paced: 4 ms after each Backspace,
// 3 ms after each arrow press, the last one included.
void postBackspaces(platform::Platform& platform, std::int64_t count);
void postLeftArrows(platform::Platform& platform, std::int64_t count);
void postShiftLeftArrows(platform::Platform& platform, std::int64_t count);

// One press of Home with Shift and Command held: selects to the start of the text.
void postShiftCmdHomeKey(platform::Platform& platform);

// Command+V as four events: Command down, V down, V up (these three with the Command flag),
// Command up. Posts nothing when any of them cannot be made; returns whether it posted.
bool postCmdVEvent(platform::Platform& platform);

// One press of Forward Delete from its own private source. Fails with
// "keyboard_event_unavailable" when it cannot be made: the selected span would stay in place while
// the correction counted it as deleted.
void postForwardDeletePress(platform::Platform& platform);

// A single press that may quietly not happen: from its own private source, posted only when both
// of its events could be made, never failing.
void postRightArrowPress(platform::Platform& platform);
// `count` presses of Right Arrow, paced like the other arrow runs; a press that cannot be made is
// skipped.
void postRightArrowPresses(platform::Platform& platform, std::int64_t count);
// `count` presses of Shift+Right Arrow back to back; a press that cannot be made is skipped.
void postShiftRightArrowPresses(platform::Platform& platform, std::int64_t count);

}  // namespace kiv::input
