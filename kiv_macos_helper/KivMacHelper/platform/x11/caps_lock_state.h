#pragma once
// The server's Caps Lock, as XKB holds it: what a run lets go (caps_lock.h) and what the next run
// locks again for one killed with it let go (loan_record.h).

#include <X11/Xlib.h>

#include <optional>

namespace kiv::platform::x11 {

// Whether Caps Lock is locked; nothing when the server does not say (no XKB).
std::optional<bool> capsLockLocked(Display* display);
// Locks or unlocks Caps Lock, and waits until the server has done it.
void setCapsLock(Display* display, bool locked);

}  // namespace kiv::platform::x11
