#pragma once
// What accessibility asks of a Wayland desktop's windows (atspi/desktop_windows.h): the process of
// the window in front, and where that window lies, which its toolkit does not know and counts its
// extents from.

#include "KivMacHelper/platform/atspi/desktop_windows.h"
#include "KivMacHelper/platform/wayland/wayland_desktop.h"

namespace kiv::platform::wayland {

class WaylandWindows final : public atspi::DesktopWindows {
public:
    explicit WaylandWindows(WaylandDesktop& desktop) : desktop_(desktop) {}

    std::optional<ProcessId> activeProcess() override;
    atspi::ToolkitExtents toolkitExtents() const override {
        return atspi::ToolkitExtents::fromTheirWindow;
    }
    std::optional<Point> windowOrigin(ProcessId pid, const Rect& toolkitFrame) override;
    // Extents are taken in the layout's pixels as the toolkit reports them: never asked.
    std::optional<atspi::ToolkitUnits> toolkitUnits(const atspi::ToolkitFrame&) override {
        return std::nullopt;
    }

private:
    WaylandDesktop& desktop_;
};

}  // namespace kiv::platform::wayland
