#pragma once
// The event service: synthetic keyboard and mouse events and the live modifier state.

#include <cstdint>
#include <memory>
#include <string_view>

#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform {

using EventFlags = std::uint64_t;
using VirtualKey = std::uint16_t;

enum class EventSourceState : std::int32_t { privateState = -1, combinedSessionState = 0 };
enum class EventTapLocation : std::uint32_t { hid = 0, session = 1 };
enum class MouseEventType : std::uint32_t { leftMouseDown = 1, leftMouseUp = 2, mouseMoved = 5 };
enum class MouseButton : std::uint32_t { left = 0 };

// Where synthetic events come from; its own modifier state is separate from the user's.
class EventSource {
public:
    virtual ~EventSource() = default;
};

// One synthetic event, ready to post; posting does not consume it.
class Event {
public:
    virtual ~Event() = default;
    virtual void setFlags(EventFlags flags) = 0;
    // The text that a keyboard event types, as UTF-16 code units.
    virtual void setUnicodeString(std::u16string_view units) = 0;
};

class Events {
public:
    virtual ~Events() = default;

    // Nothing when the desktop cannot make one.
    virtual std::unique_ptr<EventSource> createEventSource(EventSourceState state) = 0;
    // `source` may be null. Nothing when the desktop cannot make the event.
    virtual std::unique_ptr<Event> createKeyboardEvent(const EventSource* source, VirtualKey key,
                                                       bool keyDown) = 0;
    virtual std::unique_ptr<Event> createMouseEvent(const EventSource* source, MouseEventType type,
                                                    Point location, MouseButton button) = 0;
    virtual void post(EventTapLocation tap, const Event& event) = 0;
    // The modifier flags currently held in the given state.
    virtual EventFlags flagsState(EventSourceState state) = 0;
};

}  // namespace kiv::platform
