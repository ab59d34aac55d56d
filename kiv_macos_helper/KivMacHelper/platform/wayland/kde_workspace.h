#pragma once
// Applications on a KDE Plasma desktop, from KWin's window list (plasma_windows.h): an
// application is a process that shows a window, in the order KWin announced them, named from
// its app id as on other Wayland desktops (describeApplication). The frontmost application is
// the one whose window is active; activation asks KWin to make the process's first window the
// active one.
//
// Without the window list (the helper is not trusted by KWin) no application is known: nothing
// in front, none running, and activation fails.
//
// An ordinary Wayland client is never told where the pointer is: mouseLocation() is always 0,0.

#include <memory>
#include <optional>

#include "KivMacHelper/platform/wayland/front_window.h"
#include "KivMacHelper/platform/wayland/kwin_window_kinds.h"
#include "KivMacHelper/platform/wayland/plasma_windows.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"
#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform::wayland {

class KdeWorkspace final : public Workspace {
public:
    // The window list is bound on first use; `kinds` tells its X clients.
    KdeWorkspace(WaylandConnection& connection, KwinWindowKinds& kinds)
        : connection_(connection), kinds_(kinds) {}

    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(ProcessId pid) override;
    // True once one of the process's windows is the active one afterwards.
    bool activate(ProcessId pid, ActivationOptions options) override;
    std::optional<std::string> mainBundleIdentifier() override { return std::nullopt; }
    Point mouseLocation() override { return {}; }

    // The active window: its process, and where its toolkit's extents count from when KWin
    // tells where its content lies (protocol version 18 on); else its frame, which takes in the
    // title bar and borders of a window KWin decorates (measured on KWin 5.27: a Qt window
    // configured 700x500 had a frame of 708x533), and is the content's place for a client that
    // draws its own decorations (its window geometry, shadows left out). An X client's extents
    // count from Xwayland's root instead, whatever its frame; a window whose kind KWin does not
    // tell has no known origin.
    std::optional<FrontWindow> activeWindow();
    // KWin's window list with every change so far, bound on first use; nothing without it.
    std::optional<std::vector<PlasmaWindow>> windows();

private:
    WaylandConnection& connection_;
    KwinWindowKinds& kinds_;
    bool windowsLookedUp_ = false;
    std::unique_ptr<PlasmaWindows> windows_;
};

}  // namespace kiv::platform::wayland
