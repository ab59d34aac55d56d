#pragma once
// Synthetic keystrokes posted to the frontmost application. Every operation throws
// HelperFailure("keyboard_event_unavailable") when the desktop cannot make or take one of its
// events; the presses posted before that stay posted. A press's events are all made before any of
// them is posted, so a press is posted whole or not at all, unless the desktop refuses a posting.

#include <cstdint>
#include <string_view>

#include "KivMacHelper/platform/platform.h"

namespace kiv::input {

// How many presses of a key that counts `unit` (Backspace, an arrow) it takes to go over `text`:
// its characters, or its code points where the application counts those.
std::int64_t pressesOver(std::string_view text, platform::TextUnit unit);
// Whether editing keys are sure to go over `text` as counted: the application's units are known,
// or no character of `text` is made of several code points (where both units agree).
bool editingKeysSurelyCount(const platform::EditingUnits& units, std::string_view text);
// The same for arrows walked over `text`.
bool arrowsSurelyCount(const platform::EditingUnits& units, std::string_view text);

// One key-down/key-up pair per character, each carrying all of the character's UTF-16 units, back
// to back.
void postUnicodeText(platform::Platform& platform, std::string_view text);
// Whether the application in front takes every character of `text` typed; no application takes
// a control character other than a tab or a line break.
bool takesTyped(platform::Platform& platform, std::string_view text);
// Whether every character of `text` is one a key types at all (no control character other than a
// tab or a line break): what the application in front would not take typed of such a text can
// still be pasted.
bool typedByKeys(std::string_view text);
// Fails with "keyboard_event_unavailable" unless it does: called before anything is posted, so
// that a text the application would lose part of is refused whole.
void requireTakesTyped(platform::Platform& platform, std::string_view text);

// `count` presses (none below 1). Runs of more than four are paced: 4 ms after each Backspace,
// 3 ms after each arrow press, the last one included.
void postBackspaces(platform::Platform& platform, std::int64_t count);
// The same, each press a little apart from the last: some applications drop Backspaces that come
// back to back, which only a field that can be read back would show.
void postPacedBackspaces(platform::Platform& platform, std::int64_t count);
void postLeftArrows(platform::Platform& platform, std::int64_t count);
void postShiftLeftArrows(platform::Platform& platform, std::int64_t count);
void postRightArrowPresses(platform::Platform& platform, std::int64_t count);

// `count` presses of Shift+Right Arrow back to back, unpaced.
void postShiftRightArrowPresses(platform::Platform& platform, std::int64_t count);

// One press of Right Arrow from its own private source: collapses a selection to its end.
void postRightArrowPress(platform::Platform& platform);

// One press of Home with Shift and Command held: selects to the start of the text.
void postShiftCmdHomeKey(platform::Platform& platform);

// One press of Forward Delete from its own private source.
void postForwardDeletePress(platform::Platform& platform);

// Command+V as four events: Command down, V down, V up (these three with the Command flag),
// Command up. Returns false, having posted nothing, when any of them cannot be made; throws when
// the desktop refuses one of them once posting began.
bool postCmdVEvent(platform::Platform& platform);

}  // namespace kiv::input
