#pragma once
// A left click at a screen point (origin at the top left of the primary display), so that the host
// can give a text field keyboard focus.

#include "KivMacHelper/platform/platform.h"

namespace kiv::input {

// "click-point": moves the pointer to (x, y), presses and releases the left button, and answers
// with the point. Fails with "accessibility_not_trusted" or "mouse_event_unavailable", in both
// cases before anything is posted.
void clickPoint(platform::Platform& platform, double x, double y);

// A left button press and release at `point`, from one private source, posted only when both
// events could be made; returns whether it was posted.
bool postLeftClick(platform::Platform& platform, platform::Point point);

}  // namespace kiv::input
