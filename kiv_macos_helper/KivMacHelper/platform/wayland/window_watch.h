#pragma once
// The window a run's input goes to: the one in front when the run posts its first event. An
// application that closes or crashes while the helper types hands the keyboard to the window
// behind it, which must not receive the rest of the text; so before each later key the events
// (wayland_events.h) ask whether that window still exists and is still in front, and send nothing
// more once it is not.
//
// Each kind of desktop tells it its own way (window_watches.h). The question is asked before every
// key, so it costs as little as each desktop allows: events the connection already receives, after
// one round trip that makes sure the compositor has handled the keys sent before.

namespace kiv::platform::wayland {

class WindowWatch {
public:
    virtual ~WindowWatch() = default;

    // Takes the window in front now as the run's. False when the desktop tells no window in front
    // (or none at all): then there is nothing to watch, and holds() is not asked.
    virtual bool pin() = 0;
    // Whether the pinned window still exists and is in front, as of everything the compositor
    // handled before the question; false once the connection is broken.
    virtual bool holds() = 0;
};

}  // namespace kiv::platform::wayland
