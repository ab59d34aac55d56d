#pragma once
// The backend for a Linux X11 desktop: AT-SPI for accessibility, XTest and XInput 2 for events,
// the CLIPBOARD selection for the pasteboard, EWMH for applications.

#include <memory>
#include <string>

#include "KivMacHelper/platform/atspi/loaded_accessibility.h"
#include "KivMacHelper/platform/host/host_platform.h"
#include "KivMacHelper/platform/linux/terminal_test.h"
#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/window_manager_accessibility.h"
#include "KivMacHelper/platform/x11/x11_events.h"
#include "KivMacHelper/platform/x11/x11_pasteboard.h"
#include "KivMacHelper/platform/x11/x11_workspace.h"

namespace kiv::platform::x11 {

class X11Platform final : public Backend {
public:
    // Nothing when no X server answers at $DISPLAY. `moduleFolder` holds the accessibility module.
    static std::unique_ptr<X11Platform> connect(TerminalTest isTerminal, const char* moduleFolder);
    X11Platform(std::unique_ptr<DisplayConnection> display, TerminalTest isTerminal,
                std::string moduleFolder);

    Platform platform() override {
        return {windowManagerAccessibility_,
                workspace_,
                pasteboard_,
                events_,
                clock_,
                console_,
                runControl_};
    }

private:
    atspi::DesktopHooks accessibilityHooks();

    // Declared in the order they are needed: the events go first, giving back the keys they lent
    // while the display is still open.
    std::unique_ptr<DisplayConnection> display_;
    host::SystemClock clock_;
    host::FileDescriptorConsole console_;
    host::ProcessRunControl runControl_;
    X11Workspace workspace_;
    atspi::LoadedAccessibility accessibility_;
    WindowManagerAccessibility windowManagerAccessibility_;
    X11Pasteboard pasteboard_;
    X11Events events_;
};

}  // namespace kiv::platform::x11
