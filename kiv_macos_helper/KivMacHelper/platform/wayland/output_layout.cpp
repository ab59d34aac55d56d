#include "KivMacHelper/platform/wayland/output_layout.h"

#include <algorithm>
#include <cmath>

#include "KivMacHelper/platform/rect_geometry.h"

namespace kiv::platform::wayland {

Rect logicalFrame(const OutputReport& output) {
    const Point origin = output.logicalPosition.value_or(output.geometryOrigin);
    if (output.logicalSize && output.logicalSize->width > 0 && output.logicalSize->height > 0) {
        return {origin, *output.logicalSize};
    }
    const double scale = std::max(output.scale, 1);
    return {origin, {output.modeWidth / scale, output.modeHeight / scale}};
}

Rect layoutBox(const std::vector<Rect>& outputs) {
    if (outputs.empty()) {
        return {};
    }
    double left = rectMinX(outputs.front());
    double top = rectMinY(outputs.front());
    double right = left + rectWidth(outputs.front());
    double bottom = top + rectHeight(outputs.front());
    for (const Rect& output : outputs) {
        left = std::min(left, rectMinX(output));
        top = std::min(top, rectMinY(output));
        right = std::max(right, rectMinX(output) + rectWidth(output));
        bottom = std::max(bottom, rectMinY(output) + rectHeight(output));
    }
    return {{left, top}, {right - left, bottom - top}};
}

bool outputsHold(const std::vector<Rect>& outputs, Point point) {
    return std::any_of(outputs.begin(), outputs.end(),
                       [point](const Rect& output) { return rectHoldsPoint(output, point); });
}

std::optional<AbsoluteMotion> absoluteMotionTo(const Rect& layout, Point point) {
    constexpr double stepsPerPixel = 4;
    if (rectWidth(layout) <= 0 || rectHeight(layout) <= 0 || !rectHoldsPoint(layout, point)) {
        return std::nullopt;
    }
    const auto steps = [](double length) {
        return static_cast<std::uint32_t>(std::lround(length * stepsPerPixel));
    };
    return AbsoluteMotion{steps(point.x - rectMinX(layout)), steps(point.y - rectMinY(layout)),
                          steps(rectWidth(layout)), steps(rectHeight(layout))};
}

}  // namespace kiv::platform::wayland
