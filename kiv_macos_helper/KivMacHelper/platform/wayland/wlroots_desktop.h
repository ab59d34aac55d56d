#pragma once
// A desktop whose compositor is built on wlroots (sway and its kin): a virtual keyboard with a
// keymap of our own (every character has a key, nothing is borrowed) and a virtual pointer, data
// control for the pasteboard, the toplevel list and sway's IPC for the applications.

#include <optional>

#include "KivMacHelper/platform/wayland/wayland_desktop.h"
#include "KivMacHelper/platform/wayland/window_watches.h"
#include "KivMacHelper/platform/wayland/wayland_pasteboard.h"
#include "KivMacHelper/platform/wayland/wayland_workspace.h"

namespace kiv::platform::wayland {

class WlrootsDesktop final : public WaylandDesktop {
public:
    // Whether the compositor at the other end of `connection` is one.
    static bool offeredBy(const WaylandConnection& connection);
    explicit WlrootsDesktop(const DesktopServices& services);

    Workspace& workspace() override { return workspace_; }
    host::CollectedPasteboard& pasteboard() override { return pasteboard_; }
    std::optional<FrontWindow> frontWindow() override;
    WindowWatch& windowWatch() override { return watch_; }
    std::unique_ptr<KeyboardDevice> makeKeyboard() override;
    std::unique_ptr<PointerDevice> makePointer() override;

private:
    WaylandConnection& connection_;
    Clock& clock_;
    WaylandWorkspace workspace_;
    ToplevelWatch watch_;
    WaylandPasteboard pasteboard_;
};

}  // namespace kiv::platform::wayland
