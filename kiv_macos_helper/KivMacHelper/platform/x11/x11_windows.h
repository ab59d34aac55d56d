#pragma once
// What accessibility asks of the X desktop's windows (atspi/desktop_windows.h): the active
// window's process, and the units its toolkit reports extents in, against the places the window
// manager gives the window.

#include "KivMacHelper/platform/atspi/desktop_windows.h"
#include "KivMacHelper/platform/x11/x11_workspace.h"

namespace kiv::platform::x11 {

class X11Windows final : public atspi::DesktopWindows {
public:
    explicit X11Windows(const X11Workspace& workspace) : workspace_(workspace) {}

    std::optional<ProcessId> activeProcess() override;
    atspi::ToolkitExtents toolkitExtents() const override {
        return atspi::ToolkitExtents::inTheirUnits;
    }
    // X toolkits know where their windows lie: never asked.
    std::optional<Point> windowOrigin(ProcessId, const Rect&) override { return std::nullopt; }
    std::optional<atspi::ToolkitUnits> toolkitUnits(
        const atspi::ToolkitFrame& toolkitFrame) override;

private:
    const X11Workspace& workspace_;
};

}  // namespace kiv::platform::x11
