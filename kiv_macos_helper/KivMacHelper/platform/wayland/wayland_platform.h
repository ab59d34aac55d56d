#pragma once
// The backend for a Wayland desktop whose compositor is built on wlroots: AT-SPI for
// accessibility, a virtual keyboard and pointer for events, data control for the pasteboard, the
// toplevel list (and sway's IPC where it answers) for applications.

#include <memory>
#include <string>

#include "KivMacHelper/platform/atspi/loaded_accessibility.h"
#include "KivMacHelper/platform/host/host_platform.h"
#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"
#include "KivMacHelper/platform/wayland/wayland_events.h"
#include "KivMacHelper/platform/wayland/wayland_pasteboard.h"
#include "KivMacHelper/platform/wayland/wayland_workspace.h"

namespace kiv::platform::wayland {

class WaylandPlatform final : public Backend {
public:
    // Nothing when no compositor answers at $WAYLAND_DISPLAY, or it offers no virtual keyboard.
    // `moduleFolder` holds the accessibility module.
    static std::unique_ptr<WaylandPlatform> connect(TerminalTest isTerminal,
                                                    const char* moduleFolder);
    WaylandPlatform(std::unique_ptr<WaylandConnection> connection, TerminalTest isTerminal,
                    std::string moduleFolder);

    Platform platform() override {
        return {accessibility_, workspace_, pasteboard_, events_, clock_, console_};
    }

private:
    atspi::DesktopHooks accessibilityHooks();

    // Declared in the order they are needed: the events go first, while the connection is open.
    std::unique_ptr<WaylandConnection> connection_;
    host::SystemClock clock_;
    host::FileDescriptorConsole console_;
    WaylandWorkspace workspace_;
    atspi::LoadedAccessibility accessibility_;
    WaylandPasteboard pasteboard_;
    WaylandEvents events_;
};

}  // namespace kiv::platform::wayland
