#pragma once
// A left click at a screen point (origin at the top left of the primary display), so that the host
// can give a text field keyboard focus.

#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/answer.h"

namespace kiv::input {

// "click-point": moves the pointer to (x, y), presses and releases the left button, and answers
// with the point. Fails with "accessibility_not_trusted" or "mouse_event_unavailable", the latter
// before anything is posted when an event cannot be made.
void clickPoint(platform::Platform& platform, report::Answer& answer, double x, double y);

// A left button press and release at `point`, from one private source. Returns false, having
// posted nothing, when an event cannot be made; fails with "mouse_event_unavailable" when the
// desktop does not take one.
bool postLeftClick(platform::Platform& platform, platform::Point point);

}  // namespace kiv::input
