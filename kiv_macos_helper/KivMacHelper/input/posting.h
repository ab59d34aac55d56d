#pragma once
// Handing one synthetic event to the desktop. A desktop that does not take it fails the step that
// posted it: a keystroke or click the application never saw must not count as done.

#include "KivMacHelper/platform/platform.h"

namespace kiv::input {

// Fails with "interrupted" when the host asked the run to stop since the last check: called
// before each press or click, never between the events of one, so that no key is left held.
void stopIfRequested(platform::Platform& platform);
// Fails with "keyboard_event_unavailable".
void postKeyboardEvent(platform::Platform& platform, const platform::Event& event);
// Fails with "mouse_event_unavailable".
void postMouseEvent(platform::Platform& platform, const platform::Event& event);

}  // namespace kiv::input
