#pragma once
// A pointer of the helper's own on the compositor's seat (wlroots' virtual pointer protocol):
// absolute motion in the output layout, and the left button.

#include <wlr-virtual-pointer-unstable-v1-client.h>

#include <memory>

#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"

namespace kiv::platform::wayland {

class VirtualPointer {
public:
    // Nothing when the compositor offers no virtual pointer, no seat or no output.
    static std::unique_ptr<VirtualPointer> create(WaylandConnection& connection, Clock& clock);
    VirtualPointer(WaylandConnection& connection, Clock& clock,
                   OwnedProxy<zwlr_virtual_pointer_v1> pointer);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // Moves to `location` (screen coordinates, origin at the top left of the layout) and, for a
    // button event, presses or releases the left button there. False when the point lies outside
    // every output or the connection broke.
    bool post(MouseEventType type, Point location);

private:
    WaylandConnection& connection_;
    Clock& clock_;
    OwnedProxy<zwlr_virtual_pointer_v1> pointer_;
};

}  // namespace kiv::platform::wayland
