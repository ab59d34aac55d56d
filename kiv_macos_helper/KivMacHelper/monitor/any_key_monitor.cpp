#include "KivMacHelper/monitor/event_monitor.h"
#include "KivMacHelper/monitor/monitors.h"

namespace kiv::monitor {
namespace {

using platform::EventType;

constexpr platform::EventMask anyKeyMask = platform::eventMaskBit(EventType::leftMouseDown) |
                                           platform::eventMaskBit(EventType::rightMouseDown) |
                                           platform::eventMaskBit(EventType::keyDown) |
                                           platform::eventMaskBit(EventType::otherMouseDown);
static_assert(anyKeyMask == 0x200040A);

}  // namespace

void runAnyKeyMonitor(platform::Platform& platform) {
    platform::Console& console = platform.console;
    runEventMonitor(
        platform, anyKeyMask, "any_key_monitor_unavailable",
        [&console](EventType type, const platform::TappedEvent& event) {
            switch (type) {
                case EventType::leftMouseDown:
                case EventType::rightMouseDown:
                case EventType::otherMouseDown:
                    console.writeStandardOutput("MOUSE_DOWN\n");
                    break;
                case EventType::keyDown:
                    // A held key repeats; only its first press counts.
                    if (event.integerValueField(platform::EventField::keyboardAutorepeat) == 0) {
                        console.writeStandardOutput("ANY_KEY\n");
                    }
                    break;
                default:
                    break;
            }
        });
}

}  // namespace kiv::monitor
