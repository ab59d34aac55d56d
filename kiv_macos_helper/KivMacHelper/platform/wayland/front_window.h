#pragma once
// The window in front as a Wayland desktop tells it.

#include <optional>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform::wayland {

// Its process, and the screen point its toolkit's AT-SPI extents count from, when the desktop says
// where the window stands.
struct FrontWindow {
    ProcessId pid = 0;
    std::optional<Point> contentOrigin;
};

}  // namespace kiv::platform::wayland
