#pragma once
// What AT-SPI cannot tell and the desktop's backend can: which process owns the active window,
// and whether the input posted so far has been read by the application in front. A backend
// passes these in; one that cannot tell leaves them empty.

#include <functional>
#include <optional>

#include "KivMacHelper/platform/accessibility.h"

namespace kiv::platform::atspi {

struct DesktopHooks {
    // The process that owns the active window; nothing when none or unknown (then any
    // application's focus is taken).
    std::function<std::optional<ProcessId>()> activeProcess;
    // Returns once the application in front has read the input posted so far, and says whether
    // there was any.
    std::function<bool()> settleInput;
};

}  // namespace kiv::platform::atspi
