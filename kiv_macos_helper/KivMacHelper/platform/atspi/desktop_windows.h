#pragma once
// What AT-SPI cannot tell and the desktop's backend can of its windows: which process owns the
// active window, and how the extents a toolkit reports for what it shows map onto the screen. Each
// backend answers differently (X11 and Wayland place and scale windows apart), so the
// accessibility module asks through this interface, across the boundary of its shared object.

#include <optional>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/atspi/toolkit_units.h"

namespace kiv::platform::atspi {

// The frame a toolkit reports for the window that holds what is asked: a round trip or more, so
// read only when the answer needs it.
class ToolkitFrame {
public:
    virtual std::optional<Rect> read() const = 0;

protected:
    ~ToolkitFrame() = default;
};

// How the toolkits on a desktop count the extents they report.
enum class ToolkitExtents {
    // From where they take their own window to be (Wayland, where a client does not know where
    // its window lies): windowOrigin() says where that is.
    fromTheirWindow,
    // On the screen, but maybe in units of their own rather than the screen's pixels (X11 under
    // GDK_SCALE or QT_SCALE_FACTOR): toolkitUnits() says how they map.
    inTheirUnits,
};

class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;

    // The process that owns the active window; nothing when none or unknown (then any
    // application's focus is taken).
    virtual std::optional<ProcessId> activeProcess() = 0;
    virtual ToolkitExtents toolkitExtents() const = 0;
    // Where on the screen the window lies whose frame its toolkit reports as `toolkitFrame`, for
    // the active window when process `pid` owns it. Nothing when the desktop cannot tell; then no
    // position is answered rather than a wrong one. Asked only where fromTheirWindow.
    virtual std::optional<Point> windowOrigin(ProcessId pid, const Rect& toolkitFrame) = 0;
    // How the toolkit's units map onto the screen, learnt from the active window and the frame
    // its toolkit reports. Nothing when that cannot be known for sure; then no position or size is
    // answered rather than a wrong one. Asked only where inTheirUnits.
    virtual std::optional<ToolkitUnits> toolkitUnits(const ToolkitFrame& toolkitFrame) = 0;
};

}  // namespace kiv::platform::atspi
