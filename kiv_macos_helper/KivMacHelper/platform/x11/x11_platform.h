#pragma once
// The backend for a Linux X11 desktop: AT-SPI for accessibility, XTest and XInput 2 for events,
// the CLIPBOARD selection for the pasteboard, EWMH for applications.

#include <memory>
#include <string>

#include "KivMacHelper/platform/atspi/frontmost_application.h"
#include "KivMacHelper/platform/atspi/loaded_accessibility.h"
#include "KivMacHelper/platform/host/host_platform.h"
#include "KivMacHelper/platform/linux/terminal_test.h"
#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/holder_sync.h"
#include "KivMacHelper/platform/x11/input_target.h"
#include "KivMacHelper/platform/x11/ping_waits.h"
#include "KivMacHelper/platform/x11/window_manager_accessibility.h"
#include "KivMacHelper/platform/x11/x11_events.h"
#include "KivMacHelper/platform/x11/x11_pasteboard.h"
#include "KivMacHelper/platform/x11/x11_posted_input.h"
#include "KivMacHelper/platform/x11/x11_windows.h"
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
    // Declared in the order they are needed, each after those it calls: the events go first,
    // giving back the keys they lent (and waiting for the application to read them) while the
    // display is still open.
    std::unique_ptr<DisplayConnection> display_;
    host::SystemClock clock_;
    host::FileDescriptorConsole console_;
    host::ProcessRunControl runControl_;
    X11Workspace workspace_;
    // The window the run's input goes to, and what it has handled of that input.
    InputTarget inputTarget_;
    PingWaits pings_;
    X11PostedInput postedInput_;
    HolderSync holderSync_;
    X11Windows windows_;
    atspi::LoadedAccessibility accessibility_;
    WindowManagerAccessibility windowManagerAccessibility_;
    X11Pasteboard pasteboard_;
    atspi::FrontmostApplication frontmost_;
    X11Events events_;
};

}  // namespace kiv::platform::x11
