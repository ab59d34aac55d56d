#pragma once
// The keyboard and the pointer the helper plays events with on a Wayland desktop. Each desktop
// offers its own door (a virtual keyboard of our own on wlroots, the compositor's own services on
// GNOME and KDE); the events (wayland_events.h) plan and post through these alone.

#include <vector>

#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/linux/keysyms.h"
#include "KivMacHelper/platform/wayland/typing_plan.h"

namespace kiv::platform::wayland {

class KeyboardDevice {
public:
    virtual ~KeyboardDevice() = default;

    // The keys it types with, as the planner sees them: a keymap without spare keys types only
    // what its keys carry.
    virtual KeymapView keymap() const = 0;
    // The keysyms on the spare keys now.
    virtual const std::vector<keysyms::Keysym>& extras() const = 0;
    // Sends the steps in order; false when they could not all be sent, and then keys the steps
    // pressed are released again as far as it still goes.
    virtual bool carryOut(const std::vector<TypingStep>& steps) = 0;
};

class PointerDevice {
public:
    virtual ~PointerDevice() = default;

    // Moves to `location` (screen coordinates, origin at the top left of the layout) and, for a
    // button event, presses or releases the left button there. `location` lies in the layout (the
    // events make none outside it). False when it could not be sent.
    virtual bool post(MouseEventType type, Point location) = 0;
};

}  // namespace kiv::platform::wayland
