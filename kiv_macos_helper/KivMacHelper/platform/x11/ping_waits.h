#pragma once
// Waiting until the window the run's input went to has handled it. A window that lists
// _NET_WM_PING among its protocols answers a ping only after the events sent before it; one that
// does not is given a short while, since nothing tells when it has read them.

#include <X11/Xlib.h>

#include <map>

#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/input_target.h"

namespace kiv::platform::x11 {

class PingWaits {
public:
    // The window pinged is the run's `target`, or before the run posted anything the window active
    // now. Every event the wait reads from the connection is shown to `target`.
    PingWaits(const DisplayConnection& display, Clock& clock, InputTarget& target)
        : display_(display), clock_(clock), target_(target) {}

    // Returns once that window has handled the input sent so far. Gives up after a short while
    // for one that does not answer, and at once when the window is gone or no longer in front:
    // no more input goes to it.
    void waitUntilHandled();

private:
    bool answersPings(Window window);
    // Asks `window` for a _NET_WM_PING answer and waits for it; returns at once when the window
    // has gone.
    void ping(Window window);

    const DisplayConnection& display_;
    Clock& clock_;
    InputTarget& target_;
    long pings_ = 0;
    // A window's protocols are set before it is mapped: asked once per window.
    std::map<Window, bool> answersPings_;
    bool listening_ = false;
};

}  // namespace kiv::platform::x11
