#pragma once
// The X server's monitors (RandR 1.5), for where the mouse is counted from: the bottom left of
// the primary monitor, as the original desktop counts from its main display's. Clicks and
// accessibility's points stay in the root window's coordinates.

#include <X11/Xlib.h>

#include <optional>

#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform::x11 {

// The primary monitor (RandR's primary output), else the first one the server lists; nothing
// when the server has no RandR 1.5 or lists no monitor.
std::optional<Rect> primaryMonitor(Display* display);

// A point of the root window (from its top left, y down) counted from the bottom left of
// `primary`, y up.
Point fromBottomLeftOf(const Rect& primary, Point rootPoint);

}  // namespace kiv::platform::x11
