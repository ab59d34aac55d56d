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
    // Set where toolkits report their "screen" extents relative to their own window (Wayland,
    // where a client does not know where its window lies): the screen point those extents start
    // from, for the active window when process `pid` owns it: where the window's content lies.
    // `windowSize` gives the size the toolkit reports for that window.
    // Nothing when the desktop cannot tell; then no position is answered rather than a wrong one.
    using WindowSize = std::function<std::optional<Size>()>;
    std::function<std::optional<Point>(ProcessId pid, const WindowSize& windowSize)> windowOrigin;
    // Set where a toolkit may count its extents in units of its own rather than in the screen's
    // pixels (X11): how they map onto the screen, learnt from `toolkitFrame`, the frame the
    // toolkit reports for the window that holds what is asked (a round trip or more, so asked
    // only when needed). Nothing when that cannot be known for sure; then no position or size is
    // answered rather than a wrong one.
    using WindowFrame = std::function<std::optional<Rect>()>;
    std::function<std::optional<ToolkitUnits>(const WindowFrame& toolkitFrame)> toolkitUnits;
};

}  // namespace kiv::platform::atspi
