#pragma once
// The X keyboard as XKB describes it: the group the keyboard is in, every level of each key in that
// group with the modifiers that reach it, and the locks. Read once per run, when its first key is
// planned; a group the user switches to during a run is not followed.

#include <X11/Xlib.h>

#include <optional>

#include "KivMacHelper/platform/x11/key_plan.h"

namespace kiv::platform::x11 {

// The layout of the group in use, as if Caps Lock were off (see CapsLockRelease); nothing when the
// server does not describe its keyboard through XKB.
std::optional<KeyLayout> readGroupLayout(Display* display);

// Caps Lock let go for the run's keys, and locked again when this goes. Applications turn the
// letters of keys that do not take Lock into account (spare keys, digits' rows) into capitals
// when it is on, so a run types with it off.
class CapsLockRelease {
public:
    explicit CapsLockRelease(Display* display);
    CapsLockRelease(const CapsLockRelease&) = delete;
    CapsLockRelease& operator=(const CapsLockRelease&) = delete;
    ~CapsLockRelease();

    // Unlocks Caps Lock if it is locked; does nothing the second time.
    void release();

private:
    Display* display_;
    bool asked_ = false;
    bool released_ = false;
};

}  // namespace kiv::platform::x11
