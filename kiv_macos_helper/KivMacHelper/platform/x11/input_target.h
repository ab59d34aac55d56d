#pragma once
// The window a run's input goes to, and whether it still may.
//
// It is the window active when the run posts its first event: _NET_ACTIVE_WINDOW, or without a
// window manager the top level that holds the input focus. Once that window is gone (destroyed,
// unmapped) or another is active, no more input of the run may go out: the keys would land in the
// window behind it, which the focus falls to at once.
//
// The connection listens for what would change the answer: the window's own DestroyNotify and
// UnmapNotify, and a change of the root's _NET_ACTIVE_WINDOW (or the window's FocusOut without a
// window manager). One round trip brings every such notice the server has sent; only a change of
// the active window is then read, with one more. Asked while the server is held (ServerGrab), with
// the keys sent before it is let go, the answer cannot go stale before the keys are delivered.

#include <X11/Xlib.h>

#include <optional>

#include "KivMacHelper/platform/x11/display.h"

namespace kiv::platform::x11 {

class InputTarget {
public:
    explicit InputTarget(const DisplayConnection& display) : display_(display) {}

    // Names the window active now as the run's, the first time; later calls change nothing. A run
    // whose desktop names no window (the focus on the root, or following the pointer) is not held
    // to one.
    void pin();
    bool pinned() const { return pinned_; }
    // Whether the run's input may still go out: no window was pinned, or the pinned one exists and
    // is still the active one. Once false, false for the rest of the run. One round trip, two when
    // the active window changed.
    bool stillInFront();
    // The pinned window while the run's input may still go to it; nothing before pin, when none
    // was pinned, or once the run has lost it.
    std::optional<Window> window() const;
    // Whether the pinned window is known to be gone or no longer in front, without asking.
    bool lost() const { return lost_; }
    // What another reader of the connection found there (the ping waits read every event): a
    // notice of this window's end or of a change of the active window is taken into account.
    void note(const XEvent& event);
    // Whether `event` is one that note() takes into account, or that the window's listening
    // brings.
    bool concerns(const XEvent& event) const;

    // The window active now, as the server tells it (a round trip): for a wait before anything
    // was posted.
    std::optional<Window> activeNow() const;

private:
    std::optional<Window> focusedTopLevel() const;
    // Takes the notices the server has sent so far (a round trip).
    void takeNotices();
    // Whether `window` is still the active one, asked of the server.
    bool confirmActive();

    const DisplayConnection& display_;
    bool pinned_ = false;
    // Whether a window manager names the active window; else the input focus does.
    bool managed_ = true;
    Window window_ = None;
    bool lost_ = false;
    // A notice came that the active window may have changed: asked before the next key.
    bool changeNoticed_ = false;
};

}  // namespace kiv::platform::x11
