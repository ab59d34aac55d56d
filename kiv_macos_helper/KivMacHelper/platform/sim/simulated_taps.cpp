// Event taps and the run loop of the simulated desktop.

#include <unistd.h>

#include <algorithm>

#include "KivMacHelper/platform/sim/simulated_desktop.h"

namespace kiv::platform::sim {

struct InstalledTap {
    EventMask mask = 0;
    EventTapCallback callback;
    bool enabled = false;
};

namespace {

// The program's handle; the desktop only keeps a weak reference, so dropping the handle removes
// the tap.
class SimEventTap final : public EventTap {
public:
    explicit SimEventTap(std::shared_ptr<InstalledTap> installed) : tap(std::move(installed)) {}
    const std::shared_ptr<InstalledTap> tap;
};

class SimTappedEvent final : public TappedEvent {
public:
    explicit SimTappedEvent(const InputEvent& event) : event_(event) {}

    std::int64_t integerValueField(EventField field) const override {
        switch (field) {
            case EventField::mouseButtonNumber:
                return event_.button;
            case EventField::keyboardAutorepeat:
                return event_.autorepeat ? 1 : 0;
            case EventField::keyboardKeycode:
                return event_.keyCode;
        }
        return 0;
    }
    EventFlags flags() const override { return event_.flags; }

private:
    const InputEvent& event_;
};

EventType eventTypeOf(const InputEvent& event) {
    using Kind = InputEvent::Kind;
    switch (event.kind) {
        case Kind::keyDown:
            return EventType::keyDown;
        case Kind::keyUp:
            return EventType::keyUp;
        case Kind::mouseDown:
            return event.button == 0   ? EventType::leftMouseDown
                   : event.button == 1 ? EventType::rightMouseDown
                                       : EventType::otherMouseDown;
        case Kind::mouseUp:
            return event.button == 0   ? EventType::leftMouseUp
                   : event.button == 1 ? EventType::rightMouseUp
                                       : EventType::otherMouseUp;
        case Kind::mouseMoved:
            return EventType::mouseMoved;
        case Kind::flagsChanged:
            return EventType::flagsChanged;
        case Kind::tapDisabled:
            break;
    }
    return event.byTimeout ? EventType::tapDisabledByTimeout : EventType::tapDisabledByUserInput;
}

bool listensFor(const InstalledTap& tap, EventType type) {
    const auto number = static_cast<std::uint32_t>(type);
    return number < 64 && (tap.mask & (EventMask{1} << number)) != 0;
}

// A disabled notice switches every enabled tap off and tells it so; input reaches the enabled taps
// that listen for its type. A disabled tap misses everything.
void deliver(const std::vector<std::weak_ptr<InstalledTap>>& taps, const InputEvent& input) {
    const EventType type = eventTypeOf(input);
    const bool notice = input.kind == InputEvent::Kind::tapDisabled;
    const SimTappedEvent event(input);
    // A callback may add or drop taps; this event goes to those that were there when it came.
    const auto recipients = taps;
    for (const auto& weak : recipients) {
        const std::shared_ptr<InstalledTap> tap = weak.lock();
        if (!tap || !tap->enabled) {
            continue;
        }
        if (notice) {
            tap->enabled = false;
            tap->callback(type, event);
        } else if (listensFor(*tap, type)) {
            tap->callback(type, event);
        }
    }
}

}  // namespace

std::unique_ptr<EventTap> SimulatedDesktop::createEventTap(EventTapLocation,
                                                           EventTapPlacement placement,
                                                           EventTapOptions, EventMask mask,
                                                           EventTapCallback callback) {
    if (!callback) {
        return nullptr;
    }
    auto installed = std::make_shared<InstalledTap>(InstalledTap{mask, std::move(callback), false});
    std::erase_if(taps_, [](const auto& tap) { return tap.expired(); });
    taps_.insert(placement == EventTapPlacement::headInsert ? taps_.begin() : taps_.end(),
                 installed);
    return std::make_unique<SimEventTap>(std::move(installed));
}

void SimulatedDesktop::enableTap(EventTap& tap, bool enable) {
    // Taps of another backend are not ours to switch.
    if (auto* simTap = dynamic_cast<SimEventTap*>(&tap)) {
        simTap->tap->enabled = enable;
    }
}

void SimulatedDesktop::runLoopRun() {
    while (!desktop_.input.empty()) {
        const InputEvent input = desktop_.input.front();
        desktop_.input.erase(desktop_.input.begin());
        deliver(taps_, input);
    }
    const bool serving =
        std::any_of(taps_.begin(), taps_.end(), [](const auto& tap) { return !tap.expired(); });
    if (!serving || desktop_.faults.runLoopReturns) {
        return;
    }
    // No more input will come: serve the taps until the process is killed.
    for (;;) {
        ::pause();
    }
}

}  // namespace kiv::platform::sim
