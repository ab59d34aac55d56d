/*
 * Tracks waits with two flags: each wait clears unhandled_, but only settle() clears posted_, so
 * it still waits after an earlier wait.
 */
#include "KivMacHelper/platform/x11/x11_posted_input.h"

namespace kiv::platform::x11 {

void X11PostedInput::holdServer() {
    // Emplacing over a held grab would destroy it first, letting the server go in between.
    if (!grab_) {
        grab_.emplace(display_.get());
    }
}

void X11PostedInput::waitUntilHandled() {
    grab_.reset();
    pings_.waitUntilHandled();
    unhandled_ = false;
}

void X11PostedInput::waitIfUnhandled() {
    if (unhandled_) {
        waitUntilHandled();
    }
}

bool X11PostedInput::settle() {
    if (!posted_) {
        return false;
    }
    posted_ = false;
    waitUntilHandled();
    return true;
}

}  // namespace kiv::platform::x11
