#include "KivMacHelper/monitor/event_monitor.h"
#include "KivMacHelper/monitor/monitors.h"

namespace kiv::monitor {
namespace {

constexpr platform::EventMask fnMask = platform::eventMaskBit(platform::EventType::flagsChanged);
static_assert(fnMask == 0x1000);

constexpr platform::EventFlags fnFlag = 0x800000;

}  // namespace

void runFnMonitor(platform::Platform& platform) {
    platform::Console& console = platform.console;
    // Every modifier change arrives here; only the Fn key's own transitions are reported, so
    // Shift pressed while Fn is held writes nothing. Fn counts as up when the monitor starts.
    runEventMonitor(platform, fnMask, "fn_monitor_unavailable",
                    [&console, fnDown = false](platform::EventType,
                                               const platform::TappedEvent& event) mutable {
                        const bool down = (event.flags() & fnFlag) != 0;
                        if (down == fnDown) {
                            return;
                        }
                        fnDown = down;
                        console.writeStandardOutput(down ? "FN_DOWN\n" : "FN_UP\n");
                    });
}

}  // namespace kiv::monitor
