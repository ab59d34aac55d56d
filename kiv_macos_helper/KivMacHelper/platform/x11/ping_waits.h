#pragma once
// Waiting until the application in front has handled the input sent to it. A window that lists
// _NET_WM_PING among its protocols answers a ping only after the events sent before it; one that
// does not is given a short while, since nothing tells when it has read them.

#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <optional>

#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/x11/display.h"

namespace kiv::platform::x11 {

class PingWaits {
public:
    // `activeWindow` names the window of the application in front, if any, as the server tells it
    // now: its answer comes after everything sent before it has been handled by the server.
    PingWaits(const DisplayConnection& display, Clock& clock,
              std::function<std::optional<Window>()> activeWindow)
        : display_(display), clock_(clock), activeWindow_(std::move(activeWindow)) {}

    // Returns once the application in front has handled the input sent so far. Gives up after a
    // short while for one that does not answer.
    void waitUntilHandled();

private:
    bool answersPings(Window window);
    // Asks `window` for a _NET_WM_PING answer and waits for it; returns at once when the window
    // has gone.
    void ping(Window window);

    const DisplayConnection& display_;
    Clock& clock_;
    std::function<std::optional<Window>()> activeWindow_;
    long pings_ = 0;
    // A window's protocols are set before it is mapped: asked once per window.
    std::map<Window, bool> answersPings_;
    bool listening_ = false;
};

}  // namespace kiv::platform::x11
