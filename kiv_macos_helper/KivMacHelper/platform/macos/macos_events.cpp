#include "KivMacHelper/platform/macos/macos_events.h"

#include <cmath>
#include <optional>
#include <vector>

#include "KivMacHelper/platform/macos/cf_ref.h"
#include "KivMacHelper/platform/macos/frameworks.h"
#include "KivMacHelper/platform/macos/macos_event_tap.h"

namespace kiv::platform::macos {
namespace {

// The boundary numbers its events' words as the framework does, so a static_cast carries them.
template <typename Ours, typename Theirs>
constexpr bool same(Ours ours, Theirs theirs) {
    return static_cast<std::uint64_t>(ours) == static_cast<std::uint64_t>(theirs);
}
static_assert(same(EventSourceState::privateState, kCGEventSourceStatePrivate));
static_assert(same(EventSourceState::combinedSessionState,
                   kCGEventSourceStateCombinedSessionState));
static_assert(same(EventTapLocation::hid, kCGHIDEventTap));
static_assert(same(EventTapLocation::session, kCGSessionEventTap));
static_assert(same(EventTapPlacement::headInsert, kCGHeadInsertEventTap));
static_assert(same(EventTapPlacement::tailAppend, kCGTailAppendEventTap));
static_assert(same(EventTapOptions::defaultTap, kCGEventTapOptionDefault));
static_assert(same(EventTapOptions::listenOnly, kCGEventTapOptionListenOnly));
static_assert(same(MouseEventType::leftMouseDown, kCGEventLeftMouseDown));
static_assert(same(MouseEventType::leftMouseUp, kCGEventLeftMouseUp));
static_assert(same(MouseEventType::mouseMoved, kCGEventMouseMoved));
static_assert(same(MouseButton::left, kCGMouseButtonLeft));
static_assert(same(EventType::rightMouseDown, kCGEventRightMouseDown));
static_assert(same(EventType::keyDown, kCGEventKeyDown));
static_assert(same(EventType::flagsChanged, kCGEventFlagsChanged));
static_assert(same(EventType::otherMouseDown, kCGEventOtherMouseDown));
static_assert(same(EventType::tapDisabledByTimeout, kCGEventTapDisabledByTimeout));
static_assert(same(EventType::tapDisabledByUserInput, kCGEventTapDisabledByUserInput));
static_assert(same(EventField::mouseButtonNumber, kCGMouseEventButtonNumber));
static_assert(same(EventField::keyboardAutorepeat, kCGKeyboardEventAutorepeat));
static_assert(same(EventField::keyboardKeycode, kCGKeyboardEventKeycode));

class MacosEventSource final : public EventSource {
public:
    explicit MacosEventSource(CFRef<CGEventSourceRef> source) : source_(std::move(source)) {}
    CGEventSourceRef get() const { return source_.get(); }

private:
    CFRef<CGEventSourceRef> source_;
};

class MacosEvent final : public Event {
public:
    explicit MacosEvent(CFRef<CGEventRef> event) : event_(std::move(event)) {}
    CGEventRef get() const { return event_.get(); }

    void setFlags(EventFlags flags) override { CGEventSetFlags(event_.get(), flags); }
    void setUnicodeString(std::u16string_view units) override {
        const std::vector<UniChar> text(units.begin(), units.end());
        CGEventKeyboardSetUnicodeString(event_.get(), text.size(), text.data());
    }

private:
    CFRef<CGEventRef> event_;
};

// The framework's source behind `source`: null for none, which the framework takes as a source
// of its own; nothing for a source another backend made.
std::optional<CGEventSourceRef> sourceOf(const EventSource* source) {
    if (source == nullptr) {
        return CGEventSourceRef{nullptr};
    }
    if (const auto* own = dynamic_cast<const MacosEventSource*>(source)) {
        return own->get();
    }
    return std::nullopt;
}

std::unique_ptr<Event> eventOf(CGEventRef made) {
    CFRef<CGEventRef> event = adoptCF(made);
    if (!event) {
        return nullptr;
    }
    return std::make_unique<MacosEvent>(std::move(event));
}

// A point some display holds: the framework would move a point outside them all to the nearest
// edge and click there.
bool onSomeDisplay(Point location) {
    if (!std::isfinite(location.x) || !std::isfinite(location.y)) {
        return false;
    }
    CGDirectDisplayID display = 0;
    std::uint32_t count = 0;
    return CGGetDisplaysWithPoint(CGPoint{location.x, location.y}, 1, &display, &count) ==
               kCGErrorSuccess &&
           count > 0;
}

}  // namespace

std::unique_ptr<EventSource> MacosEvents::createEventSource(EventSourceState state) {
    CFRef<CGEventSourceRef> source =
        adoptCF(CGEventSourceCreate(static_cast<CGEventSourceStateID>(state)));
    if (!source) {
        return nullptr;
    }
    return std::make_unique<MacosEventSource>(std::move(source));
}

std::unique_ptr<Event> MacosEvents::createKeyboardEvent(const EventSource* source, VirtualKey key,
                                                        bool keyDown) {
    const auto from = sourceOf(source);
    if (!from) {
        return nullptr;
    }
    return eventOf(CGEventCreateKeyboardEvent(*from, key, keyDown));
}

std::unique_ptr<Event> MacosEvents::createMouseEvent(const EventSource* source, MouseEventType type,
                                                     Point location, MouseButton button) {
    const auto from = sourceOf(source);
    if (!from || !onSomeDisplay(location)) {
        return nullptr;
    }
    return eventOf(CGEventCreateMouseEvent(*from, static_cast<CGEventType>(type),
                                           CGPoint{location.x, location.y},
                                           static_cast<CGMouseButton>(button)));
}

bool MacosEvents::post(EventTapLocation tap, const Event& event) {
    const auto* own = dynamic_cast<const MacosEvent*>(&event);
    if (own == nullptr || AXIsProcessTrusted() == 0) {
        return false;
    }
    CGEventPost(static_cast<CGEventTapLocation>(tap), own->get());
    return true;
}

EventFlags MacosEvents::flagsState(EventSourceState state) {
    return CGEventSourceFlagsState(static_cast<CGEventSourceStateID>(state));
}

std::unique_ptr<EventTap> MacosEvents::createEventTap(EventTapLocation location,
                                                      EventTapPlacement placement,
                                                      EventTapOptions options, EventMask mask,
                                                      EventTapCallback callback) {
    return MacosEventTap::install(location, placement, options, mask, std::move(callback),
                                  installedTaps_);
}

void MacosEvents::enableTap(EventTap& tap, bool enable) {
    // Taps of another backend are not ours to switch.
    if (auto* own = dynamic_cast<MacosEventTap*>(&tap)) {
        own->enable(enable);
    }
}

void MacosEvents::runLoopRun() {
    if (installedTaps_ == 0) {
        return;
    }
    CFRunLoopRun();
}

}  // namespace kiv::platform::macos
