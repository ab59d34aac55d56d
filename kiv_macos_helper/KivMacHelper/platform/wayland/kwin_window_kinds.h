#pragma once
// Which of KWin's windows are X clients, as KWin itself says on the session bus
// (org.kde.KWin /KWin getWindowInfo, by the window's uuid from its window list).
//
// KWin gives an X11 window the client machine its WM_CLIENT_MACHINE names ("localhost" for this
// machine; Xlib's toolkits all set it) and a Wayland window none: measured on KWin 5.27, xterm
// under Xwayland "localhost", FeatherPad on Wayland "".

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KivMacHelper/platform/atspi/accessibility_bus.h"

namespace kiv::platform::wayland {

// The answer to getWindowInfo's dictionary: whether the window it describes is an X client;
// nothing when the dictionary has no client machine (not KWin's answer).
std::optional<bool> isXClientByWindowInfo(atspi::Reply info);

class KwinWindowKinds {
public:
    // The session bus is connected on first use.
    KwinWindowKinds() = default;

    // Whether KWin's window `uuid` is an X client; nothing when KWin does not answer (no session
    // bus, no such window, an empty uuid). A window's kind never changes: KWin is asked once.
    std::optional<bool> isXClient(const std::string& uuid);

private:
    bool busLookedUp_ = false;
    std::unique_ptr<atspi::SessionBus> bus_;
    std::map<std::string, bool> known_;
};

}  // namespace kiv::platform::wayland
