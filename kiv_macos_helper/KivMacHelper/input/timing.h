#pragma once
// How long to let the target application take in what was posted, and the wait for the user to let
// go of modifier keys before a shortcut is posted. Counts are characters (grapheme clusters).

#include <cstdint>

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

}  // namespace kiv::input
