// Core Graphics' events and displays made from the desktop's events service: a source or an
// event that the desktop cannot make is none here either, and a post the desktop does not take is
// lost without a word, as on a Mac.

#include <cmath>

#include "tests/macos/emulation/framework_session.h"

using kiv::emulation::FrameworkSession;
using kiv::emulation::ObjectRegistry;
using kiv::emulation::registry;
using kiv::emulation::session;
namespace platform = kiv::platform;

namespace {

// The desktop keeps one modifier state for the user's keys: the hardware's and the session's.
platform::EventSourceState stateOf(CGEventSourceStateID state) {
    // Any state other than the private one ends up at the combined state.
    return state == kCGEventSourceStatePrivate ? platform::EventSourceState::privateState
                                               : platform::EventSourceState::combinedSessionState;
}

// A null source is allowed; anything else must be a live source.
bool sourceArgument(CGEventSourceRef source, const char* function,
                    const platform::EventSource** simulated) {
    *simulated = nullptr;
    // Success with a null simulated source: the event is then made from no source at all.
    if (source == nullptr) {
        return true;
    }
    auto* live = registry().live<KivCGEventSource>(source, function);
    // The lookup is what reports the bad reference, so callers just return null.
    if (live == nullptr) {
        return false;
    }
    *simulated = live->source.get();
    // The pointer is borrowed; the source object goes on owning what it points to.
    return true;
}

// Takes over the simulated event and wraps it for the program. The function name is passed through
// so that a report names the call the program made, not this helper.
CGEventRef adoptEvent(std::unique_ptr<platform::Event> simulated, CGEventSourceRef source,
                      CGEventType type, const char* function) {
    auto event = std::make_unique<KivCGEvent>();
    event->event = std::move(simulated);
    event->type = type;
    // An event holds on to the source it came from.
    if (source != nullptr) {
        // This reference lets the program release its source before the event; dropContents gives
        // it back.
        registry().retain(source, function);
        event->source = source;
    }
    return registry().adopt(std::move(event), function);
}

// No value means a type that the emulation does not make, key events included.
std::optional<platform::MouseEventType> mouseTypeOf(CGEventType type) {
    switch (type) {
        case kCGEventLeftMouseDown:
            return platform::MouseEventType::leftMouseDown;
        case kCGEventLeftMouseUp:
            return platform::MouseEventType::leftMouseUp;
        case kCGEventMouseMoved:
            return platform::MouseEventType::mouseMoved;
        default:
            return std::nullopt;
    }
}

// Any location other than the HID one counts as the session's.
platform::EventTapLocation locationOf(CGEventTapLocation tap) {
    return tap == kCGHIDEventTap ? platform::EventTapLocation::hid
                                 : platform::EventTapLocation::session;
}

constexpr CGError illegalArgument = 1001;
constexpr CGDirectDisplayID mainDisplay = 1;

}  // namespace

// The simulated event goes first, because releasing the source may be its last release and would
// drop the simulated source the event was made from. The null afterwards prevents a second
// release.
void KivCGEvent::dropContents(ObjectRegistry& registry) {
    event.reset();
    if (source != nullptr) {
        registry.release(source, "CGEvent's release of its source");
        source = nullptr;
    }
}

// The keycode is added only for key events; on others it says nothing.
std::string KivCGEvent::describe() const {
    return "CGEvent of type " + std::to_string(type) +
           (type == kCGEventKeyDown || type == kCGEventKeyUp ? " key " + std::to_string(keycode)
                                                             : "");
}

extern "C" {

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID stateID) {
    // The simulated source is made before anything is registered, so a refusal leaves no object
    // behind that could count as a leak.
    auto simulated = session().events().createEventSource(stateOf(stateID));
    if (!simulated) {
        return nullptr;
    }
    return registry().adopt(std::make_unique<KivCGEventSource>(std::move(simulated)),
                            "CGEventSourceCreate");
}

CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID stateID) {
    return session().events().flagsState(stateOf(stateID));
}

// The key is kept twice: in the simulated event that gets posted, and in the object's keycode
// field, which CGEventGetIntegerValueField and describe read.
CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode virtualKey, bool keyDown) {
    const char* function = "CGEventCreateKeyboardEvent";
    const platform::EventSource* simulated = nullptr;
    if (!sourceArgument(source, function, &simulated)) {
        return nullptr;
    }
    auto event = session().events().createKeyboardEvent(simulated, virtualKey, keyDown);
    if (!event) {
        return nullptr;
    }
    CGEventRef made =
        adoptEvent(std::move(event), source, keyDown ? kCGEventKeyDown : kCGEventKeyUp, function);
    // The registry already owns the object here; made points at that same object, so the field can
    // still be filled in.
    made->keycode = virtualKey;
    return made;
}

CGEventRef CGEventCreateMouseEvent(CGEventSourceRef source, CGEventType mouseType,
                                   CGPoint mouseCursorPosition, CGMouseButton mouseButton) {
    const char* function = "CGEventCreateMouseEvent";
    const platform::EventSource* simulated = nullptr;
    if (!sourceArgument(source, function, &simulated)) {
        return nullptr;
    }
    const auto type = mouseTypeOf(mouseType);
    // The button must be the left one for a move as well, and an unsupported combination is
    // reported, unlike a refusal by the desktop below, which just gives null.
    if (!type || mouseButton != kCGMouseButtonLeft) {
        registry().misuse("CGEventCreateMouseEvent: a mouse event the emulation does not make");
        return nullptr;
    }
    auto event = session().events().createMouseEvent(
        simulated, *type, platform::Point{mouseCursorPosition.x, mouseCursorPosition.y},
        platform::MouseButton::left);
    if (!event) {
        return nullptr;
    }
    return adoptEvent(std::move(event), source, mouseType, function);
}

void CGEventSetFlags(CGEventRef event, CGEventFlags flags) {
    auto* live = registry().live<KivCGEvent>(event, "CGEventSetFlags");
    if (live == nullptr) {
        return;
    }
    // The object keeps its own copy, as CGEventGetFlags reads only that. A tapped event has no
    // simulated event behind it, so for it this copy is all that changes.
    live->flags = flags;
    if (live->event) {
        live->event->setFlags(flags);
    }
}

CGEventFlags CGEventGetFlags(CGEventRef event) {
    const auto* live = registry().live<KivCGEvent>(event, "CGEventGetFlags");
    return live == nullptr ? 0 : live->flags;
}

void CGEventKeyboardSetUnicodeString(CGEventRef event, unsigned long stringLength,
                                     const UniChar* unicodeString) {
    auto* live = registry().live<KivCGEvent>(event, "CGEventKeyboardSetUnicodeString");
    if (live == nullptr) {
        return;
    }
    // A null pointer is fine with length 0, which sets an empty string.
    if (stringLength > 0 && unicodeString == nullptr) {
        registry().misuse("CGEventKeyboardSetUnicodeString: no units for the length given");
        return;
    }
    // On a tapped event the call has no effect and makes no report.
    if (live->event) {
        // UniChar and char16_t are both 16 bits wide, so the units are viewed in place. The view
        // borrows the caller's buffer and does not outlive the call.
        live->event->setUnicodeString(
            std::u16string_view(reinterpret_cast<const char16_t*>(unicodeString), stringLength));
    }
}

std::int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field) {
    const auto* live = registry().live<KivCGEvent>(event, "CGEventGetIntegerValueField");
    if (live == nullptr) {
        return 0;
    }
    // Events created by the functions here set only keycode, and only for keys; their other two
    // fields stay 0. A field not listed reads as 0 too.
    switch (field) {
        case kCGKeyboardEventKeycode:
            return live->keycode;
        case kCGKeyboardEventAutorepeat:
            return live->autorepeat;
        case kCGMouseEventButtonNumber:
            return live->button;
    }
    return 0;
}

void CGEventPost(CGEventTapLocation tap, CGEventRef event) {
    const auto* live = registry().live<KivCGEvent>(event, "CGEventPost");
    if (live == nullptr) {
        return;
    }
    // Only events the program created carry a simulated event to post; one received by a tap's
    // callback has just its copied fields.
    if (!live->event) {
        registry().misuse("CGEventPost: a tapped event posted again");
        return;
    }
    // The window server drops the input of a process without the accessibility permission.
    if (!session().accessibility().isProcessTrusted() ||
        !session().events().post(locationOf(tap), *live->event)) {
        // Reached without permission, when post is not even tried, or when the desktop turns the
        // event down. CGEventPost returns nothing, so the program cannot tell; only the session
        // has a note of it.
        session().notePostRefused();
    }
}

// The simulated desktop has no screen size: every finite point is on its one screen, as its
// own mouse events take it.
CGError CGGetDisplaysWithPoint(CGPoint point, std::uint32_t maxDisplays,
                               CGDirectDisplayID* displays, std::uint32_t* matchingDisplayCount) {
    // The count is the one output that must be given; displays may be null.
    if (matchingDisplayCount == nullptr) {
        return illegalArgument;
    }
    // A NaN or infinite coordinate puts the point on no display.
    const bool onScreen = std::isfinite(point.x) && std::isfinite(point.y);
    std::uint32_t matching = onScreen ? 1 : 0;
    // Without an array the caller only wants the count, and maxDisplays is ignored. With one, the
    // count is also limited by its room: maxDisplays of 0 gives 0 and writes nothing.
    if (displays != nullptr) {
        matching = std::min(matching, maxDisplays);
        if (matching > 0) {
            displays[0] = mainDisplay;
        }
    }
    *matchingDisplayCount = matching;
    // Finding no display is a success with a count of 0, so callers have to look at the count as
    // well.
    return kCGErrorSuccess;
}

}  // extern "C"
