#include "KivMacHelper/platform/macos/macos_event_tap.h"

namespace kiv::platform::macos {
namespace {

// A notice that the tap was disabled may come without an event: it then reads as all zeros.
class MacosTappedEvent final : public TappedEvent {
public:
    explicit MacosTappedEvent(CGEventRef event) : event_(event) {}

    std::int64_t integerValueField(EventField field) const override {
        return event_ != nullptr
                   ? CGEventGetIntegerValueField(event_, static_cast<CGEventField>(field))
                   : 0;
    }
    EventFlags flags() const override { return event_ != nullptr ? CGEventGetFlags(event_) : 0; }

private:
    CGEventRef event_;
};

// The port's C callback. A listen-only tap's answer is not read; a default tap passes the event
// on unchanged, as the boundary's taps only ever listen. Nothing may unwind through the run loop's
// frames, so an exception from the callback ends the process here.
CGEventRef passToTap(CGEventTapProxy, CGEventType type, CGEventRef event, void* userInfo) noexcept {
    static_cast<const MacosEventTap*>(userInfo)->deliver(type, event);
    return event;
}

}  // namespace

MacosEventTap::MacosEventTap(Installing, EventTapCallback callback, std::size_t& installed)
    : callback_(std::move(callback)), installed_(installed) {
    ++installed_;
}

MacosEventTap::~MacosEventTap() {
    if (runLoop_ && source_) {
        CFRunLoopRemoveSource(runLoop_.get(), source_.get(), kCFRunLoopCommonModes);
    }
    if (port_) {
        CFMachPortInvalidate(port_.get());
    }
    --installed_;
}

std::unique_ptr<MacosEventTap> MacosEventTap::install(EventTapLocation location,
                                                      EventTapPlacement placement,
                                                      EventTapOptions options, EventMask mask,
                                                      EventTapCallback callback,
                                                      std::size_t& installed) {
    if (!callback) {
        return nullptr;
    }
    // Made first: the port calls back to this address.
    auto tap = std::make_unique<MacosEventTap>(Installing{}, std::move(callback), installed);
    tap->port_ = adoptCF(CGEventTapCreate(static_cast<CGEventTapLocation>(location),
                                          static_cast<CGEventTapPlacement>(placement),
                                          static_cast<CGEventTapOptions>(options),
                                          static_cast<CGEventMask>(mask), passToTap, tap.get()));
    if (!tap->port_) {
        return nullptr;
    }
    // The framework makes a tap enabled; the boundary's starts disabled.
    CGEventTapEnable(tap->port_.get(), false);
    tap->source_ = adoptCF(CFMachPortCreateRunLoopSource(kCFAllocatorDefault, tap->port_.get(), 0));
    if (!tap->source_) {
        return nullptr;
    }
    tap->runLoop_ = retainCF(CFRunLoopGetCurrent());
    CFRunLoopAddSource(tap->runLoop_.get(), tap->source_.get(), kCFRunLoopCommonModes);
    return tap;
}

void MacosEventTap::enable(bool enable) {
    CGEventTapEnable(port_.get(), enable);
}

void MacosEventTap::deliver(CGEventType type, CGEventRef event) const {
    const MacosTappedEvent tapped(event);
    callback_(static_cast<EventType>(type), tapped);
}

}  // namespace kiv::platform::macos
