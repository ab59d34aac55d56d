#pragma once
// Events over Core Graphics: synthetic events made from a source and posted at the HID tap, the
// live modifier state, and event taps served by the thread's run loop.
//
// What post answers. CGEventPost answers nothing: an event the system will not take is dropped
// without a word. The one reason it drops a well-made event is a process that may not post input
// to other applications, which is the accessibility permission; so post answers whether the
// process holds it at that moment, asked afresh for every event (the user may withdraw it while a
// run types). True therefore means the window server took the event, not that the application in
// front has read it yet: the program's settle delays cover that wait, and nothing here can
// measure it.
//
// The three questions about the application in front keep their neutral answers: applications
// here count Backspace, Forward Delete and arrows by characters, take every character a keyboard
// event carries, and need no keyboard readied for a text.

#include <cstddef>
#include <memory>

#include "KivMacHelper/platform/events.h"

namespace kiv::platform::macos {

class MacosEvents final : public Events {
public:
    std::unique_ptr<EventSource> createEventSource(EventSourceState state) override;
    std::unique_ptr<Event> createKeyboardEvent(const EventSource* source, VirtualKey key,
                                               bool keyDown) override;
    std::unique_ptr<Event> createMouseEvent(const EventSource* source, MouseEventType type,
                                            Point location, MouseButton button) override;
    bool post(EventTapLocation tap, const Event& event) override;
    EventFlags flagsState(EventSourceState state) override;

    std::unique_ptr<EventTap> createEventTap(EventTapLocation location, EventTapPlacement placement,
                                             EventTapOptions options, EventMask mask,
                                             EventTapCallback callback) override;
    void enableTap(EventTap& tap, bool enable) override;
    // Runs the thread's run loop while a tap of this backend is installed; with none, returns at
    // once rather than serve whatever else the process left on the loop.
    void runLoopRun() override;

private:
    // The taps this backend's handles hold installed; each handle counts itself.
    std::size_t installedTaps_ = 0;
};

}  // namespace kiv::platform::macos
