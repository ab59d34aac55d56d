#pragma once
// What the program reads of a field through AT-SPI, in its own units: the selection as a UTF-16
// range, the frame, the window, and the screen rectangle of a range.

#include <optional>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/atspi/accessible_object.h"

namespace kiv::platform::atspi {

// The selection, or the caret as an empty one.
AttributeResult selectedRange(const AccessibleObject& object, const TextConvention& convention);

// The frame's origin (`position`) or size.
AttributeResult componentGeometry(const AccessibleObject& object, bool position);

// The window that holds `object`: its first ancestor (or itself) in a window's role.
std::optional<ObjectReference> windowOf(AccessibilityBus& bus, const ObjectReference& object);

// The screen rectangle of a UTF-16 range; an empty range is the caret's line there.
AttributeResult boundsForRange(const AccessibleObject& object, Range range,
                               const TextConvention& convention);

}  // namespace kiv::platform::atspi
