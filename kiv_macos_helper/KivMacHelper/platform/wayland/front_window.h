#pragma once
// The window in front as a Wayland desktop tells it.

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
    // An X client, through Xwayland: it receives no key beyond X's 255, and its toolkit's
    // extents count from Xwayland's root window rather than from the window itself.
    bool xClient = false;
};

// The window of an X client of process `pid`: its extents count from Xwayland's root window,
// which lies at `rootOrigin` in the layout (nothing when that is not known).
FrontWindow xClientWindow(ProcessId pid, std::optional<Point> rootOrigin);

// Where Xwayland's root window lies in the compositor's layout of outputs (`layout`, their
// bounding box in logical pixels; `largestScale`, the highest of their scales). Where every
// output is unscaled and the layout starts at 0,0, X's coordinates are the layout's. A scaled
// output may leave Xwayland unscaled or scaled by itself, and an output left of or above the
// origin may move X's origin: there, and without any output, nothing.
std::optional<Point> xwaylandRootOrigin(const Rect& layout, int largestScale);

// Where content of `contentSize` lies in a window `frame` that the compositor decorates the usual
// way: a title bar on top, borders of one width on the other three sides. A content the size of
// the frame (the client draws its own decorations, or there are none) starts at the frame's
// origin, and so does one that is not smaller both ways (a toolkit that counts its shadows in).
Point decoratedContentOrigin(const Rect& frame, Size contentSize);

// The screen point the toolkit of `window` counts from, `contentSize` the content's size as the
// toolkit reports it (which counts only when the desktop told a frame alone); nothing when the
// desktop does not tell.
std::optional<Point> contentOriginOf(const FrontWindow& window, Size contentSize);

}  // namespace kiv::platform::wayland
