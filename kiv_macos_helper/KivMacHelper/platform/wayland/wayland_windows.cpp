#include "KivMacHelper/platform/wayland/wayland_windows.h"

namespace kiv::platform::wayland {

// An application in front whose process is unknown narrows nothing.
std::optional<ProcessId> WaylandWindows::activeProcess() {
    const auto front = desktop_.frontWindow();
    return front ? std::optional(front->pid) : std::nullopt;
}

std::optional<Point> WaylandWindows::windowOrigin(ProcessId pid, const Rect& toolkitFrame) {
    const auto front = desktop_.frontWindow();
    if (!front || front->pid != pid) {
        return std::nullopt;
    }
    if (front->xClient) {
        // An X client knows where its window lies on Xwayland's screen, whose origin the window's
        // content origin holds.
        return front->contentOrigin
                   ? std::optional(Point{front->contentOrigin->x + toolkitFrame.origin.x,
                                         front->contentOrigin->y + toolkitFrame.origin.y})
                   : std::nullopt;
    }
    return contentOriginOf(*front, toolkitFrame.size);
}

}  // namespace kiv::platform::wayland
