#pragma once
// One event tap: the framework's port, its source on the run loop of the thread that made it,
// and the callback the port's C callback hands each event to. The handle is the tap: when it
// goes, the source leaves the run loop and the port is invalidated, so nothing calls back into
// a callback that is gone.

#include <cstddef>
#include <memory>

#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/macos/cf_ref.h"
#include "KivMacHelper/platform/macos/frameworks.h"

namespace kiv::platform::macos {

class MacosEventTap final : public EventTap {
    // Only install makes a tap.
    struct Installing {
        explicit Installing() = default;
    };

public:
    // Installs the tap, disabled, on the current thread's run loop; nothing when the framework
    // makes no tap (the process may not listen to input) or no source for it. `installed` counts
    // the live taps, this one while it lives.
    static std::unique_ptr<MacosEventTap> install(EventTapLocation location,
                                                  EventTapPlacement placement,
                                                  EventTapOptions options, EventMask mask,
                                                  EventTapCallback callback,
                                                  std::size_t& installed);
    MacosEventTap(Installing, EventTapCallback callback, std::size_t& installed);
    ~MacosEventTap() override;
    MacosEventTap(const MacosEventTap&) = delete;
    MacosEventTap& operator=(const MacosEventTap&) = delete;

    void enable(bool enable);
    // The framework's events, handed to the callback.
    void deliver(CGEventType type, CGEventRef event) const;

private:
    EventTapCallback callback_;
    std::size_t& installed_;
    CFRef<CFMachPortRef> port_;
    CFRef<CFRunLoopSourceRef> source_;
    CFRef<CFRunLoopRef> runLoop_;
};

}  // namespace kiv::platform::macos
