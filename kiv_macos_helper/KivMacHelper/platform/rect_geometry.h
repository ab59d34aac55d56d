#pragma once
// The desktop's rectangle accessors. A rectangle may come with a negative width or height; the
// accessors read it as the same area with a positive size. Two special rectangles mean "no area":
// the null rectangle (the result of an empty intersection, placed at infinity) and the infinite
// one (no bounds at all).

#include <cmath>
#include <limits>

#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform {

inline Rect standardizedRect(Rect rect) {
    if (rect.size.width < 0) {
        rect.origin.x += rect.size.width;
        rect.size.width = -rect.size.width;
    }
    if (rect.size.height < 0) {
        rect.origin.y += rect.size.height;
        rect.size.height = -rect.size.height;
    }
    return rect;
}

inline double rectMinX(const Rect& rect) {
    return standardizedRect(rect).origin.x;
}
inline double rectMinY(const Rect& rect) {
    return standardizedRect(rect).origin.y;
}
inline double rectWidth(const Rect& rect) {
    return std::abs(rect.size.width);
}
inline double rectHeight(const Rect& rect) {
    return std::abs(rect.size.height);
}
inline double rectMidX(const Rect& rect) {
    return rectMinX(rect) + rectWidth(rect) * 0.5;
}
inline double rectMidY(const Rect& rect) {
    return rectMinY(rect) + rectHeight(rect) * 0.5;
}

// Whether `point` lies in the rectangle, its left and top edges included, its right and bottom
// ones not (they belong to the next screen). A point that is not a number lies in none.
inline bool rectHoldsPoint(const Rect& rect, Point point) {
    const double left = rectMinX(rect);
    const double top = rectMinY(rect);
    return point.x >= left && point.y >= top && point.x < left + rectWidth(rect) &&
           point.y < top + rectHeight(rect);
}

// Whether a point can be on a screen at all: a desktop that does not know its screens still knows
// that no screen holds an infinite point or one that is not a number.
inline bool pointIsFinite(Point point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}

inline bool rectIsNull(const Rect& rect) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    return rect.origin.x == infinity || rect.origin.y == infinity;
}

inline bool rectIsInfinite(const Rect& rect) {
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr Rect infiniteRect{{-largest / 2, -largest / 2}, {largest, largest}};
    return rect == infiniteRect || std::isinf(rect.size.width) || std::isinf(rect.size.height);
}

}  // namespace kiv::platform
