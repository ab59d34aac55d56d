#pragma once
// The pasteboard as the Wayland seat's selection, held by a process of its own
// (data_control_owner.h) once the item matters (host/collected_pasteboard.h).
//
// Plain text is offered under the MIME type and the X names that Wayland and XWayland clients
// ask for: text/plain;charset=utf-8, text/plain, UTF8_STRING, TEXT and STRING.

#include "KivMacHelper/platform/host/collected_pasteboard.h"

namespace kiv::platform::wayland {

class WaylandPasteboard final : public host::CollectedPasteboard {
public:
    // The selection of the compositor at $WAYLAND_DISPLAY.
    WaylandPasteboard();
};

}  // namespace kiv::platform::wayland
