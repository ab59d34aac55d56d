#pragma once
// Where the user is typing, for the host's overlay: the caret, else the focused element, else the
// focused window, else the mouse. Each answer says what it was taken from and whether it is the
// caret itself.
//
// Points read through accessibility have their origin at the top left of the primary display;
// mouse points at the bottom left. They are passed on as read, without conversion.

#include <optional>

#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/records.h"

namespace kiv::context {

// The frame of the window holding `element` (its "AXWindow", else the element itself as the
// window), else the element's own frame; nothing when none reports both position and size.
std::optional<platform::Rect> focusedWindowFrame(platform::Accessibility& accessibility,
                                                 const platform::Element& element);

// "focused-element-point": the caret bounds, else the element's frame, else focus-point's answer,
// with the text-input judgement of the element. Fails with "accessibility_not_trusted" or
// "focused_element_unavailable".
report::FocusPointPayload currentFocusedElementPoint(platform::Platform& platform);

// "focus-point": the centre of the focused window, else the mouse. Fails only with
// "accessibility_not_trusted".
report::FocusPointPayload currentFocusPoint(platform::Platform& platform);

// "mouse-location": needs no permission and never fails.
report::FocusPointPayload currentMousePoint(platform::Workspace& workspace);

}  // namespace kiv::context
