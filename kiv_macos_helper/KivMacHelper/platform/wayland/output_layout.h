#pragma once
// Where the compositor's outputs lie in its layout, the space that window places, clicks and
// absolute pointer motion count in, in logical pixels.

#include <cstdint>
#include <optional>
#include <vector>

#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform::wayland {

// What the compositor tells of one output: wl_output's geometry, current mode and scale, and, where
// it offers xdg-output, the output's logical place and size. wlroots sends every geometry as 0,0,
// so only xdg-output tells where outputs side by side are.
struct OutputReport {
    Point geometryOrigin;
    std::int32_t modeWidth = 0;
    std::int32_t modeHeight = 0;
    std::int32_t scale = 1;
    std::optional<Point> logicalPosition;
    std::optional<Size> logicalSize;
};

// The output's place in the layout: xdg-output's where told, else the geometry's origin and the
// mode divided by the scale.
Rect logicalFrame(const OutputReport& output);

// The box around every output; empty when there is none.
Rect layoutBox(const std::vector<Rect>& outputs);

// Whether some output shows `point`: a point of the box that no output covers (beside a shorter
// output) is on none.
bool outputsHold(const std::vector<Rect>& outputs, Point point);

// Absolute pointer motion as wlroots' virtual pointer takes it: a point of a grid laid over the
// layout's box, `x` of `xExtent` steps across and `y` of `yExtent` down. Steps of a quarter pixel
// keep a point's fraction that a scaled output shows.
struct AbsoluteMotion {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t xExtent = 0;
    std::uint32_t yExtent = 0;
    bool operator==(const AbsoluteMotion&) const = default;
};
// The motion to `point` in `layout` (the box around the outputs); nothing for a point outside it
// or an empty layout.
std::optional<AbsoluteMotion> absoluteMotionTo(const Rect& layout, Point point);

}  // namespace kiv::platform::wayland
