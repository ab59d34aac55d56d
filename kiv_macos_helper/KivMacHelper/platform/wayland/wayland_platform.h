#pragma once
// The backend for a Wayland desktop: AT-SPI for accessibility, and for the applications, the
// pasteboard and events the doors of the kind of desktop the session runs (wayland_desktop.h).

#include <memory>
#include <string>

#include "KivMacHelper/platform/atspi/frontmost_application.h"
#include "KivMacHelper/platform/atspi/loaded_accessibility.h"
#include "KivMacHelper/platform/host/host_platform.h"
#include "KivMacHelper/platform/linux/terminal_test.h"
#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"
#include "KivMacHelper/platform/wayland/wayland_desktop.h"
#include "KivMacHelper/platform/wayland/wayland_events.h"
#include "KivMacHelper/platform/wayland/wayland_posted_input.h"
#include "KivMacHelper/platform/wayland/wayland_windows.h"

namespace kiv::platform::wayland {

// A function that makes the doors of one kind of desktop.
using DesktopMaker = std::unique_ptr<WaylandDesktop> (*)(const DesktopServices& services);

class WaylandPlatform final : public Backend {
public:
    // Nothing when no compositor answers at $WAYLAND_DISPLAY, or it is of no kind of desktop the
    // helper knows. `moduleFolder` holds the accessibility module.
    static std::unique_ptr<WaylandPlatform> connect(TerminalTest isTerminal,
                                                    const char* moduleFolder);
    WaylandPlatform(std::unique_ptr<WaylandConnection> connection, DesktopMaker makeDesktop,
                    TerminalTest isTerminal, std::string moduleFolder);

    Platform platform() override {
        return {accessibility_,
                desktop_->workspace(),
                desktop_->pasteboard(),
                events_,
                clock_,
                console_,
                runControl_};
    }

private:
    // Declared in the order they are needed, each after those it calls, but for the one circle
    // (a desktop's doors ask accessibility, which asks where the desktop's windows are): the
    // events go first, while the connection is open.
    std::unique_ptr<WaylandConnection> connection_;
    host::SystemClock clock_;
    host::FileDescriptorConsole console_;
    host::ProcessRunControl runControl_;
    WaylandPostedInput postedInput_;
    atspi::LoadedAccessibility accessibility_;
    std::unique_ptr<WaylandDesktop> desktop_;
    WaylandWindows windows_;
    atspi::FrontmostApplication frontmost_;
    WaylandEvents events_;
};

}  // namespace kiv::platform::wayland
