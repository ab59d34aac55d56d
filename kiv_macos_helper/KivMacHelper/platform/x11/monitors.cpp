#include "KivMacHelper/platform/x11/monitors.h"

#include <X11/extensions/Xrandr.h>

#include <memory>

namespace kiv::platform::x11 {
namespace {

struct MonitorsFree {
    void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};

bool hasMonitors(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XRRQueryExtension(display, &eventBase, &errorBase) != 0 &&
           XRRQueryVersion(display, &major, &minor) != 0 &&
           (major > 1 || (major == 1 && minor >= 5));
}

Rect placeOf(const XRRMonitorInfo& monitor) {
    return {{static_cast<double>(monitor.x), static_cast<double>(monitor.y)},
            {static_cast<double>(monitor.width), static_cast<double>(monitor.height)}};
}

}  // namespace

std::optional<Rect> primaryMonitor(Display* display) {
    if (!hasMonitors(display)) {
        return std::nullopt;
    }
    int count = 0;
    const std::unique_ptr<XRRMonitorInfo, MonitorsFree> monitors(
        XRRGetMonitors(display, DefaultRootWindow(display), True, &count));
    if (!monitors || count <= 0) {
        return std::nullopt;
    }
    for (int index = 0; index < count; ++index) {
        if (monitors.get()[index].primary != 0) {
            return placeOf(monitors.get()[index]);
        }
    }
    return placeOf(monitors.get()[0]);
}

Point fromBottomLeftOf(const Rect& primary, Point rootPoint) {
    return {rootPoint.x - primary.origin.x, primary.origin.y + primary.size.height - rootPoint.y};
}

}  // namespace kiv::platform::x11
