#pragma once
// How the extents a toolkit reports map onto the screen's pixels, for a toolkit that counts in
// units of its own (X11 under GDK_SCALE or QT_SCALE_FACTOR): the point `from` in its units lies at
// `to` on the screen, and one of its units spans `scale` pixels.

#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform::atspi {

struct ToolkitUnits {
    Point from;
    Point to;
    double scale = 1;
    bool operator==(const ToolkitUnits&) const = default;
};

inline Point toScreen(const ToolkitUnits& units, Point point) {
    return {units.to.x + (point.x - units.from.x) * units.scale,
            units.to.y + (point.y - units.from.y) * units.scale};
}

inline Size toScreen(const ToolkitUnits& units, Size size) {
    return {size.width * units.scale, size.height * units.scale};
}

inline Rect toScreen(const ToolkitUnits& units, Rect rect) {
    return {toScreen(units, rect.origin), toScreen(units, rect.size)};
}

}  // namespace kiv::platform::atspi
