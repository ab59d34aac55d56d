#include "KivMacHelper/platform/x11/window_scale.h"

#include <algorithm>
#include <cmath>

namespace kiv::platform::x11 {
namespace {

// Below this a pixel's rounding is too large a part of the window to read a scale from.
constexpr double smallestSide = 32;
// Scales outside these are no toolkit's; a frame that gives one belongs to another window.
constexpr double smallestScale = 0.5;
constexpr double largestScale = 4;

// Toolkits round each side to whole pixels, once in their units and once on the screen.
bool sideMatches(double toolkitSide, double placeSide, double scale) {
    return std::abs(toolkitSide * scale - placeSide) <= 1 + scale;
}

std::optional<atspi::ToolkitUnits> unitsAgainst(const Rect& toolkit, const Rect& place) {
    const double width = toolkit.size.width;
    const double height = toolkit.size.height;
    if (std::min({width, height, place.size.width, place.size.height}) < smallestSide) {
        return std::nullopt;
    }
    const double scale = (place.size.width + place.size.height) / (width + height);
    if (scale < smallestScale || scale > largestScale ||
        !sideMatches(width, place.size.width, scale) ||
        !sideMatches(height, place.size.height, scale)) {
        return std::nullopt;
    }
    return atspi::ToolkitUnits{toolkit.origin, place.origin, scale};
}

// A frame of the window's width from its top left corner, cut short at the bottom (LibreOffice's
// document window, its status bar outside): unscaled, since a scale would narrow it too.
bool isTopPart(const Rect& toolkit, const Rect& place) {
    return toolkit.origin == place.origin && toolkit.size.width == place.size.width &&
           toolkit.size.height >= smallestSide && toolkit.size.height <= place.size.height;
}

}  // namespace

std::optional<atspi::ToolkitUnits> toolkitUnitsOf(const Rect& toolkitFrame,
                                                  const std::vector<Rect>& windowPlaces) {
    for (const Rect& place : windowPlaces) {
        if (const auto units = unitsAgainst(toolkitFrame, place)) {
            return units;
        }
        if (isTopPart(toolkitFrame, place)) {
            return atspi::ToolkitUnits{place.origin, place.origin, 1};
        }
    }
    return std::nullopt;
}

}  // namespace kiv::platform::x11
