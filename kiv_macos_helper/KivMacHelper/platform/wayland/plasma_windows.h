#pragma once
// Every window of a KDE Plasma desktop as KWin tells a trusted client
// (org_kde_plasma_window_management): each one's application id, process, whether it is the
// active one, and where it stands; and the request to activate one.
//
// KWin offers the global only to a client whose executable is the absolute Exec= of a desktop
// entry listing org_kde_plasma_window_management in X-KDE-Wayland-Interfaces (as for fake input,
// fake_input.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/geometry.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"

struct org_kde_plasma_window_management;

namespace kiv::platform::wayland {

// One window as of the compositor's last complete description of it.
struct PlasmaWindow {
    // Stands for the window in activate() for as long as this list lives.
    std::uint32_t handle = 0;
    // KWin's own name for the window ("{…}"), for its other services; empty from compositors
    // that announce windows by number alone.
    std::string uuid;
    std::string appId;  // empty when the client set none
    std::string title;
    std::uint32_t pid = 0;  // 0 until the compositor tells it
    bool active = false;
    // The window's frame, decorations the compositor draws included.
    Rect frame;
    // The window's content without those decorations; only from compositors that tell it
    // (protocol version 18 on).
    std::optional<Rect> content;
    bool operator==(const PlasmaWindow&) const = default;
};

class PlasmaWindows {
public:
    // Binds the manager and reads every window's description; nothing when the compositor does
    // not offer the manager or the connection breaks.
    static std::unique_ptr<PlasmaWindows> bind(WaylandConnection& connection);
    ~PlasmaWindows();
    PlasmaWindows(const PlasmaWindows&) = delete;
    PlasmaWindows& operator=(const PlasmaWindows&) = delete;

    // The windows in the order the compositor announced them, with every change so far; nothing
    // once the connection is broken.
    std::optional<std::vector<PlasmaWindow>> list();
    // Asks the compositor to make a window the active one. False when there is no such window
    // (any more) or the request cannot be sent; whether it complied shows in the next list().
    bool activate(std::uint32_t handle);

    struct Entry;  // one window's proxy and what the compositor said of it

    // Made by bind() only.
    PlasmaWindows(WaylandConnection& connection, org_kde_plasma_window_management* manager);

private:
    // Waits until every announced window is described, as far as two round trips go.
    bool settle();

    WaylandConnection& connection_;
    OwnedProxy<org_kde_plasma_window_management> manager_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace kiv::platform::wayland
