#pragma once
// What input the run has sent through the X server and whether the application in front has
// handled it: what the events, the keyboard map and accessibility wait on. It also holds the
// server while an event's keys go out, since the application cannot answer while it is held:
// every wait lets it go first.

#include <optional>

#include "KivMacHelper/platform/atspi/posted_input.h"
#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/ping_waits.h"

namespace kiv::platform::x11 {

class X11PostedInput final : public atspi::PostedInput {
public:
    X11PostedInput(const DisplayConnection& display, PingWaits& pings)
        : display_(display), pings_(pings) {}

    // An event of the run was posted: settle() waits for it.
    void notePosted() { posted_ = true; }
    // Input or a change of the keyboard map went to the server: waitIfUnhandled() waits for it.
    void noteSent() { unhandled_ = true; }

    // Holds the server until it is let go or a wait begins.
    void holdServer();
    bool holdingServer() const { return grab_.has_value(); }
    void letServerGo() { grab_.reset(); }

    // Returns once the application in front has handled the input sent so far (ping_waits.h).
    void waitUntilHandled();
    // The same, only when something was sent since the application last said it had handled all:
    // a wait then would only cost a round trip.
    void waitIfUnhandled();
    // The same, only when something was posted since the last time; whether it waited.
    bool settle() override;

private:
    const DisplayConnection& display_;
    PingWaits& pings_;
    std::optional<ServerGrab> grab_;
    bool posted_ = false;
    bool unhandled_ = false;
};

}  // namespace kiv::platform::x11
