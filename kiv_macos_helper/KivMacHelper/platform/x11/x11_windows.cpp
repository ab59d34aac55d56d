#include "KivMacHelper/platform/x11/x11_windows.h"

#include "KivMacHelper/platform/x11/window_scale.h"

namespace kiv::platform::x11 {

// An application in front whose process is unknown narrows nothing.
std::optional<ProcessId> X11Windows::activeProcess() {
    const auto active = workspace_.activeApplicationWindow();
    return active ? std::optional(active->pid) : std::nullopt;
}

// What is asked of accessibility lies in the active window: the focus is searched there.
std::optional<atspi::ToolkitUnits> X11Windows::toolkitUnits(
    const atspi::ToolkitFrame& toolkitFrame) {
    const auto active = workspace_.activeWindow();
    if (!active) {
        return std::nullopt;
    }
    const auto places = workspace_.windowPlaces(*active);
    const auto frame = places.empty() ? std::nullopt : toolkitFrame.read();
    return frame ? toolkitUnitsOf(*frame, places) : std::nullopt;
}

}  // namespace kiv::platform::x11
