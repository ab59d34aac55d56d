#pragma once
// What one kind of Wayland desktop gives the backend. Ordinary clients of GNOME's and KDE's
// compositors get none of the wlroots protocols, so each kind of desktop has its own doors: for the
// applications, for the pasteboard, and for the keyboard and pointer the helper plays events with.
// The backend (wayland_platform.h) asks the session which kind it is talking to.

#include <memory>
#include <optional>

#include "KivMacHelper/platform/atspi/loaded_accessibility.h"
#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/host/collected_pasteboard.h"
#include "KivMacHelper/platform/wayland/front_window.h"
#include "KivMacHelper/platform/wayland/input_devices.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"
#include "KivMacHelper/platform/wayland/window_watch.h"
#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform::wayland {

class WaylandDesktop {
public:
    virtual ~WaylandDesktop() = default;

    virtual Workspace& workspace() = 0;
    virtual host::CollectedPasteboard& pasteboard() = 0;
    // Nothing when the desktop does not tell which window is in front.
    virtual std::optional<FrontWindow> frontWindow() = 0;
    // Whether the window a run's input goes to is still there and in front (window_watch.h).
    virtual WindowWatch& windowWatch() = 0;
    // Each made when an event first needs it; nothing when the desktop gives none to the helper.
    virtual std::unique_ptr<KeyboardDevice> makeKeyboard() = 0;
    virtual std::unique_ptr<PointerDevice> makePointer() = 0;
};

// What a desktop's doors may use: the connection, the clock, and the accessibility bus (asked
// only when a question needs it).
struct DesktopServices {
    WaylandConnection& connection;
    Clock& clock;
    atspi::LoadedAccessibility& accessibility;
};

}  // namespace kiv::platform::wayland
