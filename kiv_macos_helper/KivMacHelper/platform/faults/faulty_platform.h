#pragma once
// The desktop's services with the boundary's faults injected (boundary_faults.h): a decorator of
// the events, of accessibility and of the run's control around any backend; the other services
// pass through. Counts
// are per instance, that is per run.

#include <cstdint>

#include "KivMacHelper/platform/accessibility_wrapper.h"
#include "KivMacHelper/platform/events_wrapper.h"
#include "KivMacHelper/platform/faults/boundary_faults.h"
#include "KivMacHelper/platform/platform.h"

namespace kiv::platform {

class FaultyEvents final : public EventsWrapper {
public:
    FaultyEvents(Events& target, const BoundaryFaults& faults)
        : EventsWrapper(target), faults_(faults) {}

    std::unique_ptr<Event> createKeyboardEvent(const EventSource* source, VirtualKey key,
                                               bool keyDown) override;
    std::unique_ptr<Event> createMouseEvent(const EventSource* source, MouseEventType type,
                                            Point location, MouseButton button) override;
    bool post(EventTapLocation tap, const Event& event) override;
    std::unique_ptr<EventTap> createEventTap(EventTapLocation location, EventTapPlacement placement,
                                             EventTapOptions options, EventMask mask,
                                             EventTapCallback callback) override;

    // How many keyboard events the run tried to make so far.
    std::int64_t keyboardEventAttempts() const { return keyboardEventAttempts_; }
    // How many events the run tried to post so far.
    std::int64_t postAttempts() const { return postAttempts_; }

private:
    const BoundaryFaults& faults_;
    std::int64_t keyboardEventAttempts_ = 0;
    std::int64_t keyboardEventsCreated_ = 0;
    std::int64_t postAttempts_ = 0;
};

class FaultyAccessibility final : public AccessibilityWrapper {
public:
    FaultyAccessibility(Accessibility& target, const BoundaryFaults& faults)
        : AccessibilityWrapper(target), faults_(faults) {}

    AXError setAttributeValue(const Element& element, std::string_view attribute,
                              const AttributeValue& value) override;

private:
    const BoundaryFaults& faults_;
    std::int64_t attributeWrites_ = 0;
};

// A stop request from the host once the run has posted as many events as the faults say.
class FaultyRunControl final : public RunControl {
public:
    FaultyRunControl(RunControl& target, const BoundaryFaults& faults, const FaultyEvents& events)
        : target_(target), faults_(faults), events_(events) {}

    void holdStopSignals() override { target_.holdStopSignals(); }
    bool takeStopRequest() override;
    bool claimDesktop(double seconds) override { return target_.claimDesktop(seconds); }

private:
    RunControl& target_;
    const BoundaryFaults& faults_;
    const FaultyEvents& events_;
    bool stopRequested_ = false;
};

// A platform whose events and accessibility carry `faults`; `faults` and `target`'s services must
// outlive it.
class FaultyPlatform {
public:
    FaultyPlatform(const Platform& target, const BoundaryFaults& faults)
        : target_(target),
          events_(target.events, faults),
          accessibility_(target.accessibility, faults),
          runControl_(target.runControl, faults, events_) {}

    Platform platform() {
        return {accessibility_, target_.workspace, target_.pasteboard, events_,
                target_.clock,  target_.console,   runControl_};
    }
    std::int64_t keyboardEventAttempts() const { return events_.keyboardEventAttempts(); }

private:
    Platform target_;
    FaultyEvents events_;
    FaultyAccessibility accessibility_;
    FaultyRunControl runControl_;
};

}  // namespace kiv::platform
