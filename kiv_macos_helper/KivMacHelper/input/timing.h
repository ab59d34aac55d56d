#pragma once
// How long to let the target application take in what was posted, and the wait for the user to let
// go of modifier keys before a shortcut is posted. Counts are characters (grapheme clusters).

#include <cstdint>
#include <optional>

#include "KivMacHelper/platform/platform.h"

namespace kiv::input {

double pasteSettleDelay(std::int64_t count);
double backspaceSettleDelay(std::int64_t count);
double typeSettleDelay(std::int64_t count);
// After a run of `count` plain or Shift arrow presses walking the caret across the text.
double arrowRunSettleDelay(std::int64_t count);

// Polls the live modifier state every 10 ms until no modifier is held or `maxWaitMs` have passed;
// returns the whole milliseconds waited, as measured at the last check.
std::int64_t waitForModifierKeysToRelease(platform::Platform& platform,
                                          std::int64_t maxWaitMs = 400);

// The wait every command makes before its first key: a key posted while the user still holds a
// modifier reaches the application as a chord (Control+letter runs a shortcut, Shift types
// capitals), and no backend can take back a key the user holds. Waits as
// waitForModifierKeysToRelease does, then fails ("keyboard_event_unavailable") when a modifier is
// still down. Returns the whole milliseconds waited.
std::int64_t awaitModifierKeysReleased(platform::Platform& platform, std::int64_t maxWaitMs = 400);

// The wait as a path that did not always wait reports it: only when a held modifier made it wait.
std::optional<std::int64_t> waitWhenMade(std::int64_t waitedMs);

}  // namespace kiv::input
