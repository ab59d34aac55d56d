#pragma once
// What one kind of Wayland desktop gives the backend. Ordinary clients of GNOME's and KDE's
// compositors get none of the wlroots protocols, so each kind of desktop has its own doors: for the
// applications, for the pasteboard, and for the keyboard and pointer the helper plays events with.
// The backend (wayland_platform.h) asks the session which kind it is talking to.

#include <memory>
#include <optional>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/atspi/loaded_accessibility.h"
#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/geometry.h"
#include "KivMacHelper/platform/host/collected_pasteboard.h"
#include "KivMacHelper/platform/wayland/input_devices.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"
#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform::wayland {

// The window in front as the desktop tells it: its process, and the screen point its toolkit's
// AT-SPI extents count from, when the desktop says where the window stands. A desktop that tells
// only the window's frame, which its own decorations may take part of, gives that instead: the
// content's place then follows from the size the toolkit reports (decoratedContentOrigin).
struct FrontWindow {
    // A desktop that knows where the content lies gives no frame.
    FrontWindow(ProcessId process = 0, std::optional<Point> origin = std::nullopt,
                std::optional<Rect> windowFrame = std::nullopt)
        : pid(process), contentOrigin(origin), frame(windowFrame) {}

    ProcessId pid;
    std::optional<Point> contentOrigin;
    std::optional<Rect> frame;
};

// Where content of `contentSize` lies in a window `frame` that the compositor decorates the usual
// way: a title bar on top, borders of one width on the other three sides. A content the size of
// the frame (the client draws its own decorations, or there are none) starts at the frame's
// origin, and so does one that is not smaller both ways (a toolkit that counts its shadows in).
Point decoratedContentOrigin(const Rect& frame, Size contentSize);

class WaylandDesktop {
public:
    virtual ~WaylandDesktop() = default;

    virtual Workspace& workspace() = 0;
    virtual host::CollectedPasteboard& pasteboard() = 0;
    // Nothing when the desktop does not tell which window is in front.
    virtual std::optional<FrontWindow> frontWindow() = 0;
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
