#pragma once
// Applications on a Wayland desktop of a wlroots compositor, from two sources: the compositor's
// toplevel list (which window is activated, each one's app id and title; any wlroots compositor)
// and sway's IPC tree (each view's process, app id and place on the screen; sway only).
//
// An application is a process that shows a view, in the order of sway's tree. Its identifier is
// the app id of its first view ("org.gnome.TextEditor"; for an Xwayland view the class of its
// WM_CLASS); its name is the last dot-separated part of a reverse-domain app id ("TextEditor"),
// else the app id itself ("featherpad", "gedit"), and the executable's name when the view has no
// app id at all. The executable's name is only the last resort: the kernel cuts it to 15 bytes
// ("gnome-text-edit").
//
// The frontmost application is the one whose toplevel is activated, its process that of the sway
// view with the same app id (the focused one first). Without the toplevel list, sway's focused
// view stands in for it.
//
// Where sway's IPC is missing (another wlroots compositor), the toplevel list alone still names
// the frontmost application, with pid 0; lost are the processes, and with them the list of
// running applications (empty), the look-up and activation by process (nothing, false), and the
// active window (nothing).
//
// An ordinary Wayland client is never told where the pointer is: mouseLocation() is always 0,0.

#include <memory>
#include <optional>

#include "KivMacHelper/platform/wayland/foreign_toplevels.h"
#include "KivMacHelper/platform/wayland/front_window.h"
#include "KivMacHelper/platform/wayland/sway_ipc.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"
#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform::wayland {

// The name and identifier of an application with `appId` (may be empty) and process `pid`.
RunningApplication describeApplication(const std::string& appId, ProcessId pid);

// Where the AT-SPI extents of a sway view are measured from: the origin of the view's content
// (rect + window_rect - geometry's x/y). Toolkits on Wayland report "screen" extents relative to
// their own window, measured under sway 1.7:
// - GTK 4 and Qt 5: relative to the content, tiled or floating, whoever draws the decorations
//   (gnome-text-editor floating at rect 290,140, window_rect 0,0: its window at extents 0,0
//   700x520; featherpad at rect 288,150, window_rect 2,0: its frame at 0,0 636x773).
// - GTK 3: relative to its surface. Tiled, or decorated by sway, the surface is the content
//   (rect 0,25, window_rect 2,0: frame at 0,0 1276x773). A floating window that draws its own
//   decorations (border "csd") has a shadow around the content, and sway does not tell its size
//   (geometry's x/y are always 0): gedit floating at rect 190,26 had its frame at 0,0 952x799 and
//   its header bar at 26,23, so there the extents lie 26,23 off this origin.
// So a floating view that draws its own decorations has no known origin: nothing, as for a view
// not laid out yet.
std::optional<Point> contentOrigin(const SwayView& view);

class WaylandWorkspace final : public Workspace {
public:
    // The sources are looked up on first use; either may be missing.
    explicit WaylandWorkspace(WaylandConnection& connection) : connection_(connection) {}

    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(ProcessId pid) override;
    // Through the toplevel list when there is one, else through sway's IPC; true once the
    // application's window is the activated one afterwards.
    bool activate(ProcessId pid, ActivationOptions options) override;
    std::optional<std::string> mainBundleIdentifier() override { return std::nullopt; }
    // Always 0,0: Wayland tells a client where the pointer is only over its own surfaces.
    Point mouseLocation() override { return {}; }

    // The focused view's process, the screen point its toolkit's AT-SPI extents count from (see
    // contentOrigin; for an X client, as sway's tree marks it, Xwayland's root), and whether it
    // is an X client; nothing without sway's IPC or a focused view.
    std::optional<FrontWindow> activeWindow();
    // The compositor's toplevel list, bound on first use; null when it offers none.
    ForeignToplevels* toplevels();

private:
    SwayIpc* sway();
    std::optional<std::vector<SwayView>> views();
    // The process that shows `toplevel`, from sway's views.
    static std::optional<ProcessId> processOf(const Toplevel& toplevel,
                                              const std::vector<SwayView>& views);
    bool activateThroughToplevels(ProcessId pid, const std::vector<SwayView>& views);
    bool activateThroughSway(ProcessId pid);

    WaylandConnection& connection_;
    bool toplevelsLookedUp_ = false;
    std::unique_ptr<ForeignToplevels> toplevels_;
    bool swayLookedUp_ = false;
    std::unique_ptr<SwayIpc> sway_;
};

}  // namespace kiv::platform::wayland
