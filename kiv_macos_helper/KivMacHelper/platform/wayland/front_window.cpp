#include "KivMacHelper/platform/wayland/front_window.h"

namespace kiv::platform::wayland {

Point decoratedContentOrigin(const Rect& frame, Size contentSize) {
    const double extraWidth = frame.size.width - contentSize.width;
    const double extraHeight = frame.size.height - contentSize.height;
    if (extraWidth < 0 || extraHeight <= 0) {
        return frame.origin;
    }
    const double border = extraWidth / 2;
    // A 708x533 frame around 700x500 content leaves 8 and 33 over: side borders of 4, and a top
    // offset of 33 - 4 = 29 once the bottom border is taken off.
    return {frame.origin.x + border, frame.origin.y + extraHeight - border};
}

FrontWindow xClientWindow(ProcessId pid, std::optional<Point> rootOrigin) {
    FrontWindow window(pid, rootOrigin);
    window.xClient = true;
    return window;
}

std::optional<Point> xwaylandRootOrigin(const Rect& layout, int largestScale) {
    const bool anyOutput = layout.size.width > 0 && layout.size.height > 0;
    if (!anyOutput || largestScale != 1 || layout.origin.x != 0 || layout.origin.y != 0) {
        return std::nullopt;
    }
    return layout.origin;
}

std::optional<Point> contentOriginOf(const FrontWindow& window, Size contentSize) {
    if (window.contentOrigin || !window.frame) {
        return window.contentOrigin;
    }
    return decoratedContentOrigin(*window.frame, contentSize);
}

}  // namespace kiv::platform::wayland
