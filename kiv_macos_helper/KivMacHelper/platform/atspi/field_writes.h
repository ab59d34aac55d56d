#pragma once
// What the program writes to a field through AT-SPI: the selection and the whole text. A toolkit
// may answer a write before it shows it, or answer yes to one it ignored, so each write is done
// only once the field reads back as asked.

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/atspi/accessible_object.h"
#include "KivMacHelper/platform/clock.h"

namespace kiv::platform::atspi {

// Selects a UTF-16 range; an empty range places the caret.
AXError setSelectedRange(const AccessibleObject& object, Range range,
                         const TextConvention& convention, Clock& clock);

// Replaces the field's text with `wanted`.
AXError writeText(const AccessibleObject& object, const std::string& wanted,
                  const TextConvention& convention, Clock& clock);

}  // namespace kiv::platform::atspi
