#pragma once
// The window in front as a Wayland desktop tells it.

#include <functional>
#include <optional>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform::wayland {

// Its process, and the screen point its toolkit's AT-SPI extents count from, when the desktop says
// where the window stands. A desktop that tells only the window's frame, which its own decorations
// may take part of, gives that instead: the content's place then follows from the size the toolkit
// reports (contentOriginOf).
struct FrontWindow {
    // A desktop that knows where the content lies gives no frame.
    FrontWindow(ProcessId process = 0, std::optional<Point> origin = std::nullopt,
                std::optional<Rect> windowFrame = std::nullopt)
        : pid(process), contentOrigin(origin), frame(windowFrame) {}

    ProcessId pid;
    std::optional<Point> contentOrigin;
    std::optional<Rect> frame;
    // An X client, through Xwayland: it receives no key beyond X's 255.
    bool xClient = false;
};

// Where content of `contentSize` lies in a window `frame` that the compositor decorates the usual
// way: a title bar on top, borders of one width on the other three sides. A content the size of
// the frame (the client draws its own decorations, or there are none) starts at the frame's
// origin, and so does one that is not smaller both ways (a toolkit that counts its shadows in).
Point decoratedContentOrigin(const Rect& frame, Size contentSize);

// The screen point the toolkit of `window` counts from, `contentSize` asking the content's size as
// the toolkit reports it (only when the desktop told a frame alone); nothing when the desktop does
// not tell, or tells only a frame and the content's size is unknown.
std::optional<Point> contentOriginOf(const FrontWindow& window,
                                     const std::function<std::optional<Size>()>& contentSize);

}  // namespace kiv::platform::wayland
