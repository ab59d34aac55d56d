/*
 * Turns key and mouse button presses anywhere in the session into bare "ANY_KEY" and "MOUSE_DOWN"
 * lines, without saying which key or button it was. runEventMonitor owns the tap and the run loop;
 * the code here supplies the event mask and the handler that picks the line.
 */
#include "KivMacHelper/monitor/event_monitor.h"
#include "KivMacHelper/monitor/monitors.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::monitor {
namespace {

using platform::EventType;

constexpr platform::EventMask anyKeyMask = platform::eventMaskBit(EventType::leftMouseDown) |
                                           platform::eventMaskBit(EventType::rightMouseDown) |
                                           platform::eventMaskBit(EventType::keyDown) |
                                           platform::eventMaskBit(EventType::otherMouseDown);
// Bits 1, 3, 10 and 25: 0x2 + 0x8 + 0x400 + 0x2000000.
static_assert(anyKeyMask == 0x200040A);

}  // namespace

void runAnyKeyMonitor(platform::Platform& platform, report::Answer& answer) {
    runEventMonitor(
        platform, anyKeyMask, report::reasons::anyKeyMonitorUnavailable,
        [&answer](EventType type, const platform::TappedEvent& event) {
            switch (type) {
                case EventType::leftMouseDown:
                case EventType::rightMouseDown:
                case EventType::otherMouseDown:
                    answer.eventLine("MOUSE_DOWN");
                    break;
                case EventType::keyDown:
                    // A held key repeats; only its first press counts.
                    if (event.integerValueField(platform::EventField::keyboardAutorepeat) == 0) {
                        answer.eventLine("ANY_KEY");
                    }
                    break;
                default:
                    break;
            }
        });
}

}  // namespace kiv::monitor
