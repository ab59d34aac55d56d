#pragma once
// An event as a desktop backend makes it: what was asked for, kept until it is posted. Posting
// plays it on the desktop; the event itself holds no handle.

#include <string>
#include <string_view>
#include <variant>

#include "KivMacHelper/platform/events.h"

namespace kiv::platform {

struct KeyAction {
    VirtualKey key = 0;
    bool down = false;
    EventFlags flags = 0;
    std::u16string text;
};

struct MouseAction {
    MouseEventType type = MouseEventType::mouseMoved;
    Point location;
};

class RecordedEvent final : public Event {
public:
    explicit RecordedEvent(std::variant<KeyAction, MouseAction> action)
        : action_(std::move(action)) {}
    void setFlags(EventFlags flags) override {
        if (auto* key = std::get_if<KeyAction>(&action_)) {
            key->flags = flags;
        }
    }
    void setUnicodeString(std::u16string_view units) override {
        if (auto* key = std::get_if<KeyAction>(&action_)) {
            key->text = units;
        }
    }
    const std::variant<KeyAction, MouseAction>& action() const { return action_; }

private:
    std::variant<KeyAction, MouseAction> action_;
};

// Where a backend's synthetic events come from: nothing to hold.
class PlainEventSource final : public EventSource {};

}  // namespace kiv::platform
