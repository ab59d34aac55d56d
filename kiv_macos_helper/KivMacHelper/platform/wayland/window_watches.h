#pragma once
// The window watch (window_watch.h) of each kind of Wayland desktop.

#include <cstdint>
#include <optional>

#include "KivMacHelper/platform/atspi/loaded_accessibility.h"
#include "KivMacHelper/platform/wayland/kde_workspace.h"
#include "KivMacHelper/platform/wayland/wayland_workspace.h"
#include "KivMacHelper/platform/wayland/window_watch.h"

namespace kiv::platform::wayland {

// wlroots: the compositor's toplevel list. A toplevel that goes is announced "closed" at once, and
// one that loses the focus loses its activated state; both come in with the round trip.
class ToplevelWatch final : public WindowWatch {
public:
    explicit ToplevelWatch(WaylandWorkspace& workspace) : workspace_(workspace) {}
    bool pin() override;
    bool holds() override;

private:
    WaylandWorkspace& workspace_;
    std::optional<std::uint32_t> pinned_;
};

// KDE: KWin's window list, which announces a window that goes as "unmapped" and tells which one is
// active.
class PlasmaWindowWatch final : public WindowWatch {
public:
    explicit PlasmaWindowWatch(KdeWorkspace& workspace) : workspace_(workspace) {}
    bool pin() override;
    bool holds() override;

private:
    KdeWorkspace& workspace_;
    std::optional<std::uint32_t> pinned_;
};

// GNOME: its compositor tells ordinary clients nothing of their windows, so the application is
// asked on the accessibility bus whether its window is still active: one call, which fails at once
// for an application gone from the bus and answers a window gone as defunct or not at all.
class AccessibleWindowWatch final : public WindowWatch {
public:
    explicit AccessibleWindowWatch(atspi::LoadedAccessibility& accessibility)
        : accessibility_(accessibility) {}
    bool pin() override;
    bool holds() override;

private:
    atspi::LoadedAccessibility& accessibility_;
    std::optional<atspi::PublishedWindow> pinned_;
};

}  // namespace kiv::platform::wayland
