#include "KivMacHelper/monitor/event_monitor.h"

#include <cstdlib>

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::monitor {
namespace {

using platform::EventType;

bool isTapDisabledNotice(EventType type) {
    return type == EventType::tapDisabledByTimeout || type == EventType::tapDisabledByUserInput;
}

// Not a failure of the request: a monitor has no request left to answer, and the host would read
// an ordinary error line as a refusal to start.
[[noreturn]] void stopAfterRunLoopExit(platform::Console& console) {
    console.writeStandardError("fatal error: run loop exited unexpectedly\n");
    std::abort();
}

}  // namespace

void runEventMonitor(platform::Platform& platform, platform::EventMask mask,
                     const std::string& unavailableMessage, EventHandler handler) {
    context::requireAccessibilityTrust(platform.accessibility);
    platform::Events& events = platform.events;
    // Set once the tap exists; the callback only runs later, from the run loop.
    platform::EventTap* installed = nullptr;
    auto callback = [&events, &installed, handler = std::move(handler)](
                        EventType type, const platform::TappedEvent& event) {
        if (isTapDisabledNotice(type)) {
            // The desktop switches off a tap whose callback was slow or while secure input is on.
            // Left off, the monitor would look alive and never report again.
            if (installed != nullptr) {
                events.enableTap(*installed, true);
            }
            return;
        }
        handler(type, event);
    };
    const auto tap = events.createEventTap(
        platform::EventTapLocation::session, platform::EventTapPlacement::headInsert,
        platform::EventTapOptions::listenOnly, mask, std::move(callback));
    if (!tap) {
        throw report::HelperFailure(unavailableMessage);
    }
    installed = tap.get();
    events.enableTap(*tap, true);
    events.runLoopRun();
    stopAfterRunLoopExit(platform.console);
}

}  // namespace kiv::monitor
