#pragma once
// What the two monitors share: the trust check, a listen-only tap, and the run loop that never
// ends.

#include <functional>
#include <string>

#include "KivMacHelper/platform/platform.h"

namespace kiv::monitor {

// Receives each event of the tap's types; the desktop's notices about the tap itself are handled
// before it and never reach it.
using EventHandler =
    std::function<void(platform::EventType type, const platform::TappedEvent& event)>;

// Checks trust, installs a listen-only tap at the head of the session's taps for the types in
// `mask`, enables it and runs the run loop, which calls `handler` for each event. Fails with
// "accessibility_not_trusted", or with `unavailableMessage` when the desktop refuses the tap,
// before anything is written. Should the run loop ever return, the process ends abnormally with a
// diagnostic on standard error.
[[noreturn]] void runEventMonitor(platform::Platform& platform, platform::EventMask mask,
                                  const std::string& unavailableMessage, EventHandler handler);

}  // namespace kiv::monitor
