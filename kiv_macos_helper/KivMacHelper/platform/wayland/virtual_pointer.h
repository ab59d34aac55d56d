#pragma once
// A pointer of the helper's own on the compositor's seat (wlroots' virtual pointer protocol):
// absolute motion in the output layout, and the left button.

#include <wlr-virtual-pointer-unstable-v1-client.h>

#include <memory>

#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/wayland/input_devices.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"

namespace kiv::platform::wayland {

class VirtualPointer final : public PointerDevice {
public:
    // Nothing when the compositor offers no virtual pointer, no seat or no output.
    static std::unique_ptr<VirtualPointer> create(WaylandConnection& connection, Clock& clock);
    VirtualPointer(WaylandConnection& connection, Clock& clock,
                   OwnedProxy<zwlr_virtual_pointer_v1> pointer);
    ~VirtualPointer() override;
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool post(MouseEventType type, Point location) override;

private:
    WaylandConnection& connection_;
    Clock& clock_;
    OwnedProxy<zwlr_virtual_pointer_v1> pointer_;
};

}  // namespace kiv::platform::wayland
