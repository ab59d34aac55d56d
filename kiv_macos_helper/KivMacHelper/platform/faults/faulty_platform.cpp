#include "KivMacHelper/platform/faults/faulty_platform.h"

#include <algorithm>

namespace kiv::platform {
namespace {

bool isListed(const std::vector<std::int64_t>& numbers, std::int64_t number) {
    return std::ranges::find(numbers, number) != numbers.end();
}

}  // namespace

std::unique_ptr<Event> FaultyEvents::createKeyboardEvent(const EventSource* source, VirtualKey key,
                                                         bool keyDown) {
    // The number advances even when the attempt fails, so the list and the limit count
    // differently. With attempt 1 listed and a limit of 2, attempts 0 and 2 go through, while 1
    // and 3 return null.
    if (isListed(faults_.failingKeyboardEventAttempts, keyboardEventAttempts_++)) {
        return nullptr;
    }
    const auto limit = faults_.keyboardEventsBeforeFailure;
    if (limit && keyboardEventsCreated_ >= *limit) {
        return nullptr;
    }
    auto event = target().createKeyboardEvent(source, key, keyDown);
    // An event the target could not make does not use up the limit.
    if (event) {
        ++keyboardEventsCreated_;
    }
    return event;
}

std::unique_ptr<Event> FaultyEvents::createMouseEvent(const EventSource* source,
                                                      MouseEventType type, Point location,
                                                      MouseButton button) {
    return faults_.mouseEventsFail ? nullptr
                                   : target().createMouseEvent(source, type, location, button);
}

bool FaultyEvents::post(EventTapLocation tap, const Event& event) {
    // A refused post still takes a number, but never reaches the target.
    return !isListed(faults_.refusedPosts, postAttempts_++) && target().post(tap, event);
}

std::unique_ptr<EventTap> FaultyEvents::createEventTap(EventTapLocation location,
                                                       EventTapPlacement placement,
                                                       EventTapOptions options, EventMask mask,
                                                       EventTapCallback callback) {
    return faults_.tapRefused
               ? nullptr
               : target().createEventTap(location, placement, options, mask, std::move(callback));
}

bool FaultyRunControl::takeStopRequest() {
    const auto after = faults_.stopRequestedAfterPosts;
    if (after && !stopRequested_ && events_.postAttempts() >= *after) {
        stopRequested_ = true;
        return true;
    }
    return target_.takeStopRequest();
}

AXError FaultyAccessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                               const AttributeValue& value) {
    const auto limit = faults_.attributeWritesBeforeFailure;
    // With a limit of 2, the first two writes reach the target, whatever it answers, and the third
    // fails.
    if (limit && attributeWrites_++ >= *limit) {
        return axCannotComplete;
    }
    return target().setAttributeValue(element, attribute, value);
}

}  // namespace kiv::platform
