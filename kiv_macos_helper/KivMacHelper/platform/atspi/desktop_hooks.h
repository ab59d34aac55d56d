#pragma once
// What AT-SPI cannot tell and the desktop's backend can: which process owns the active window,
// whether the input posted so far has been read by the application in front, and, where toolkits
// measure their extents from their own window, where that window lies, and where they count in
// units of their own, how those map onto the screen. A backend passes these in; one that cannot
// tell leaves them empty.

#include <functional>
#include <optional>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/atspi/toolkit_units.h"

namespace kiv::platform::atspi {

struct DesktopHooks {
    // The process that owns the active window; nothing when none or unknown (then any
    // application's focus is taken).
    std::function<std::optional<ProcessId>()> activeProcess;
    // Returns once the application in front has read the input posted so far, and says whether
    // there was any.
    std::function<bool()> settleInput;
    // The frame a toolkit reports for the window that holds what is asked (a round trip or more,
    // so asked only when needed).
    using WindowFrame = std::function<std::optional<Rect>()>;
    // Set where toolkits report their "screen" extents relative to where they take their own
    // window to be (Wayland, where a client does not know where its window lies): where on the
    // screen the window that `toolkitFrame` reports lies, for the active window when process
    // `pid` owns it. Nothing when the desktop cannot tell; then no position is answered rather
    // than a wrong one.
    std::function<std::optional<Point>(ProcessId pid, const WindowFrame& toolkitFrame)>
        windowOrigin;
    // Set where a toolkit may count its extents in units of its own rather than in the screen's
    // pixels (X11): how they map onto the screen, learnt from `toolkitFrame`. Nothing when that
    // cannot be known for sure; then no position or size is answered rather than a wrong one.
    std::function<std::optional<ToolkitUnits>(const WindowFrame& toolkitFrame)> toolkitUnits;
};

}  // namespace kiv::platform::atspi
