#pragma once
// A KDE Plasma desktop (KWin): KWin's fake input for the keyboard and the pointer, its window
// list for the applications, and data control (which KWin offers every client) for the
// pasteboard. Fake input and the window list are KWin's to give: only to an executable a desktop
// entry names (fake_input.h); without them the helper neither types, clicks nor sees
// applications.

#include <optional>

#include "KivMacHelper/platform/wayland/kde_workspace.h"
#include "KivMacHelper/platform/wayland/wayland_desktop.h"
#include "KivMacHelper/platform/wayland/window_watches.h"
#include "KivMacHelper/platform/wayland/wayland_pasteboard.h"

namespace kiv::platform::wayland {

class KdeDesktop final : public WaylandDesktop {
public:
    // Whether the compositor at the other end of `connection` is KWin: it offers Plasma's shell
    // to every client, and no virtual keyboard (which a wlroots compositor would).
    static bool offeredBy(const WaylandConnection& connection);
    explicit KdeDesktop(const DesktopServices& services);

    Workspace& workspace() override { return workspace_; }
    host::CollectedPasteboard& pasteboard() override { return pasteboard_; }
    std::optional<FrontWindow> frontWindow() override;
    WindowWatch& windowWatch() override { return watch_; }
    std::unique_ptr<KeyboardDevice> makeKeyboard() override;
    std::unique_ptr<PointerDevice> makePointer() override;

private:
    WaylandConnection& connection_;
    Clock& clock_;
    KwinWindowKinds kinds_;
    KdeWorkspace workspace_;
    PlasmaWindowWatch watch_;
    WaylandPasteboard pasteboard_;
};

}  // namespace kiv::platform::wayland
