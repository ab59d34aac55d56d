#pragma once
// A toolkit's units on an X screen, learnt from one window: the frame its toolkit reports for it
// against the places the X server knows for it (the window itself, and the window manager's frame
// around it, which some toolkits report instead). A toolkit scaled by GDK_SCALE or
// QT_SCALE_FACTOR reports its window that many times smaller than the server has it.

#include <optional>
#include <vector>

#include "KivMacHelper/platform/atspi/toolkit_units.h"

namespace kiv::platform::x11 {

// The units of the first place that `toolkitFrame` is a uniformly scaled copy of, to within a
// pixel and a unit's rounding, or the unscaled top part of; nothing when it is none of
// them, or too small to tell a scale.
std::optional<atspi::ToolkitUnits> toolkitUnitsOf(const Rect& toolkitFrame,
                                                  const std::vector<Rect>& windowPlaces);

}  // namespace kiv::platform::x11
