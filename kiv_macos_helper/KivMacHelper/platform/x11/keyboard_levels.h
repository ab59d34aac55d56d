#pragma once
// The X keyboard as XKB describes it: the group the keyboard is in, every level of each key in that
// group with the modifiers that reach it, and the locks. Read once per run, when its first key is
// planned; a group the user switches to during a run is not followed.

#include <X11/Xlib.h>

#include <optional>

#include "KivMacHelper/platform/x11/key_plan.h"

namespace kiv::platform::x11 {

// The layout of the group in use, as if Caps Lock were off (see caps_lock.h); nothing when the
// server does not describe its keyboard through XKB.
std::optional<KeyLayout> readGroupLayout(Display* display);

}  // namespace kiv::platform::x11
