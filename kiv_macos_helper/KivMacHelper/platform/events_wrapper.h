#pragma once
// A base for decorators of the desktop's events: it hands every call to the events it wraps, so
// that a decorator overrides only what it changes, and a method added to Events is forwarded
// here once instead of being missed by one decorator.

#include "KivMacHelper/platform/events.h"

namespace kiv::platform {

class EventsWrapper : public Events {
public:
    explicit EventsWrapper(Events& target) : target_(target) {}

    std::unique_ptr<EventSource> createEventSource(EventSourceState state) override {
        return target_.createEventSource(state);
    }
    std::unique_ptr<Event> createKeyboardEvent(const EventSource* source, VirtualKey key,
                                               bool keyDown) override {
        return target_.createKeyboardEvent(source, key, keyDown);
    }
    std::unique_ptr<Event> createMouseEvent(const EventSource* source, MouseEventType type,
                                            Point location, MouseButton button) override {
        return target_.createMouseEvent(source, type, location, button);
    }
    bool post(EventTapLocation tap, const Event& event) override {
        return target_.post(tap, event);
    }
    EventFlags flagsState(EventSourceState state) override { return target_.flagsState(state); }
    EditingUnits editingUnits() override { return target_.editingUnits(); }
    bool takesTypedCharacter(std::u16string_view character) override {
        return target_.takesTypedCharacter(character);
    }
    void announceText(std::u16string_view units) override { target_.announceText(units); }
    std::unique_ptr<EventTap> createEventTap(EventTapLocation location, EventTapPlacement placement,
                                             EventTapOptions options, EventMask mask,
                                             EventTapCallback callback) override {
        return target_.createEventTap(location, placement, options, mask, std::move(callback));
    }
    void enableTap(EventTap& tap, bool enable) override { target_.enableTap(tap, enable); }
    void runLoopRun() override { target_.runLoopRun(); }

protected:
    Events& target() { return target_; }

private:
    Events& target_;
};

}  // namespace kiv::platform
