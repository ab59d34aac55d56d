#pragma once
// The connection to a Wayland compositor: the globals it offers, the seat, and the outputs with
// the layout they make. Every protocol object of the backend is made through it.

#include <wayland-client.h>
#include <xdg-output-unstable-v1-client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/platform/geometry.h"
#include "KivMacHelper/platform/wayland/output_layout.h"

namespace kiv::platform::wayland {

// A protocol object owned for the run, given back with its interface's destroy request (the
// generated requests are inline functions of each file, so the deleter holds a pointer to one).
template <typename T>
struct ProxyDeleter {
    void (*destroy)(T*) = nullptr;
    void operator()(T* proxy) const {
        if (proxy != nullptr && destroy != nullptr) {
            destroy(proxy);
        }
    }
};
template <typename T>
using OwnedProxy = std::unique_ptr<T, ProxyDeleter<T>>;

template <typename T>
OwnedProxy<T> ownProxy(T* proxy, void (*destroy)(T*)) {
    return OwnedProxy<T>(proxy, ProxyDeleter<T>{destroy});
}

struct Global {
    std::uint32_t name = 0;
    std::string interface;
    std::uint32_t version = 0;
};

// One output and what the compositor has told of it so far.
struct Output {
    wl_output* proxy = nullptr;
    OwnedProxy<zxdg_output_v1> logical;
    OutputReport report;
};

class WaylandConnection {
public:
    // Nothing when no compositor answers at $WAYLAND_DISPLAY.
    static std::unique_ptr<WaylandConnection> connect();
    // `quietLimitMs`: how long a round trip may go with nothing from the compositor before it
    // counts as stalled (a hung compositor) and fails, rather than hold the run for as long as
    // the compositor hangs.
    explicit WaylandConnection(wl_display* display, int quietLimitMs = 10000);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    // The global that offers `interface`, when the compositor offers it.
    std::optional<Global> global(std::string_view interface) const;
    // Binds the global of `interface` at its version or `maxVersion`, whichever is lower; null
    // when the compositor does not offer it.
    void* bind(const wl_interface& interface, std::uint32_t maxVersion) const;
    template <typename T>
    T* bindAs(const wl_interface& interface, std::uint32_t maxVersion) const {
        return static_cast<T*>(bind(interface, maxVersion));
    }

    // The first seat; null when the compositor has none.
    wl_seat* seat() const { return seat_.get(); }
    // Whether some keyboard, or some pointer, was on the seat when the connection was made.
    bool seatHadKeyboard() const {
        return (capabilitiesAtStart_ & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    }
    bool seatHadPointer() const { return (capabilitiesAtStart_ & WL_SEAT_CAPABILITY_POINTER) != 0; }
    // Whether some keyboard is on the seat now, as far as the last round trip told.
    bool seatHasKeyboard() const { return (seatCapabilities_ & WL_SEAT_CAPABILITY_KEYBOARD) != 0; }
    // Each output's place in the layout, in logical pixels, in the order the compositor
    // announced them.
    std::vector<Rect> outputFrames() const;
    // The bounding box of every output, in logical pixels; empty when no output is known.
    Rect layout() const { return layoutBox(outputFrames()); }
    // Whether some output shows `point` of the layout.
    bool showsPoint(Point point) const { return outputsHold(outputFrames(), point); }
    // The highest scale of any output (wl_output's, a whole number that rounds a fractional
    // scale up); 0 when no output is known.
    std::int32_t largestScale() const;

    // Waits until the compositor has handled every request sent so far; false once the connection
    // is broken, or the compositor has stayed silent for the quiet limit.
    bool roundtrip();
    // Sends what is queued; false once the connection is broken.
    bool flush();

private:
    void bindSeatAndOutputs();
    void bindLogicalOutputs();

    wl_display* display_;
    int quietLimitMs_;
    OwnedProxy<wl_registry> registry_;
    std::vector<Global> globals_;
    OwnedProxy<wl_seat> seat_;
    // What the seat has, as it announces it; and as it was when the connection was made, before
    // the helper added devices of its own.
    std::uint32_t seatCapabilities_ = 0;
    std::uint32_t capabilitiesAtStart_ = 0;
    std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace kiv::platform::wayland
