#pragma once
// Faults of the desktop's services themselves, as plain values: keyboard and mouse events that
// cannot be made, posts that are refused, event taps refused, accessibility writes that fail, and
// the host asking the run to stop part way.
// They wrap any backend (faulty_platform.h), so that the same fault cases run against the
// simulated desktop and a real one.

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv::platform {

struct BoundaryFaults {
    // N: N keyboard events are created in a run and every later creation fails; absent: never.
    std::optional<std::int64_t> keyboardEventsBeforeFailure;
    bool mouseEventsFail = false;
    bool tapRefused = false;
    // Attempts to create a keyboard event, numbered from 0 in the order the program makes them,
    // that fail on their own: a transient refusal, after which creation works again.
    std::vector<std::int64_t> failingKeyboardEventAttempts{};
    // N: N attribute writes are made in a run and every later one fails with -25204 (cannot
    // complete); absent: never. Reads are not affected.
    std::optional<std::int64_t> attributeWritesBeforeFailure{};
    // Posts of events (keyboard or mouse), numbered from 0 in the order the program makes them,
    // that the desktop does not take: the event is neither delivered nor recorded.
    std::vector<std::int64_t> refusedPosts{};
    // N: the host asks the run to stop once N events have been posted (the run sees it at its
    // next check); absent: never.
    std::optional<std::int64_t> stopRequestedAfterPosts{};
    bool operator==(const BoundaryFaults&) const = default;
};

}  // namespace kiv::platform
