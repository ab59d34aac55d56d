#pragma once
// GNOME's Wayland desktop (mutter). Its compositor offers ordinary clients none of the wlroots
// protocols; its doors are its own services on the session bus and the accessibility bus:
// - keys: the remote desktop service's keyboard (mutter_keyboard.h), typing only what the
//   compositor's keymap carries;
// - pasteboard: the remote desktop service's clipboard, held by a process of its own
//   (mutter_pasteboard.h);
// - applications: the accessibility bus (gnome_workspace.h); where a window stands is never
//   told, so positions that toolkits measure from their window cannot be placed on the screen;
// - pointer: none. The service moves the pointer to a screen point only within a screen cast
//   stream (PipeWire), and otherwise only by relative steps from a place no client is told, so a
//   click cannot be placed exactly.

#include "KivMacHelper/platform/wayland/gnome_workspace.h"
#include "KivMacHelper/platform/wayland/mutter_pasteboard.h"
#include "KivMacHelper/platform/wayland/wayland_desktop.h"
#include "KivMacHelper/platform/wayland/window_watches.h"

namespace kiv::platform::wayland {

class GnomeDesktop final : public WaylandDesktop {
public:
    // Whether the compositor at the other end of `connection` is GNOME's: it offers GTK's shell
    // protocol, and its remote desktop service answers on the session bus.
    static bool offeredBy(const WaylandConnection& connection);
    explicit GnomeDesktop(const DesktopServices& services);

    Workspace& workspace() override { return workspace_; }
    host::CollectedPasteboard& pasteboard() override { return pasteboard_; }
    std::optional<FrontWindow> frontWindow() override;
    WindowWatch& windowWatch() override { return watch_; }
    std::unique_ptr<KeyboardDevice> makeKeyboard() override;
    std::unique_ptr<PointerDevice> makePointer() override { return nullptr; }

private:
    WaylandConnection& connection_;
    Clock& clock_;
    GnomeWorkspace workspace_;
    AccessibleWindowWatch watch_;
    MutterPasteboard pasteboard_;
};

}  // namespace kiv::platform::wayland
