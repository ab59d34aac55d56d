#include "KivMacHelper/monitor/event_monitor.h"
#include "KivMacHelper/monitor/monitors.h"
#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::monitor {
namespace {

constexpr platform::EventMask fnMask = platform::eventMaskBit(platform::EventType::flagsChanged);
static_assert(fnMask == 0x1000);

}  // namespace

void runFnMonitor(platform::Platform& platform, report::Answer& answer) {
    // Every modifier change arrives here; only the Fn key's own transitions are reported, so
    // Shift pressed while Fn is held writes nothing. Fn counts as up when the monitor starts.
    runEventMonitor(
        platform, fnMask, report::reasons::fnMonitorUnavailable,
        [&answer, fnDown = false](platform::EventType, const platform::TappedEvent& event) mutable {
            const bool down = (event.flags() & platform::flagFn) != 0;
            if (down == fnDown) {
                return;
            }
            fnDown = down;
            answer.eventLine(down ? "FN_DOWN" : "FN_UP");
        });
}

}  // namespace kiv::monitor
