#pragma once
// The user's input as it happens, through XInput 2: raw key presses and releases and button
// presses from every keyboard and mouse, whichever window has the focus, handed to the taps that
// listen for them.

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/x11/display.h"

namespace kiv::platform::x11 {

// The keysym of an Fn key that the keyboard reports (evdev's KEY_FN in the XF86 range).
inline constexpr KeySym fnKeysym = 0x10081000 + 0x1D0;

// What a tap is told of one piece of the user's input, besides the key code and the flags.
struct TappedInput {
    EventType type = EventType::keyDown;
    std::int64_t button = 0;
    bool repeat = false;
};

class InputListener {
public:
    explicit InputListener(const DisplayConnection& display) : display_(display) {}

    // Nothing when the server has no XInput 2.
    std::unique_ptr<EventTap> createTap(EventMask mask, EventTapCallback callback);
    void enableTap(EventTap& tap, bool enable);
    // Serves the taps until the connection ends; returns at once without any.
    void run();
    // The modifier flags held now, Fn as this listener saw it.
    EventFlags flags() const;

    class Tap;

private:
    void dispatch(const XEvent& event);
    std::optional<TappedInput> noteKey(KeyCode keycode, bool press);
    void deliver(const TappedInput& input, KeyCode keycode);

    const DisplayConnection& display_;
    std::vector<Tap*> taps_;
    std::vector<KeyCode> heldKeys_;
    int inputOpcode_ = -1;
    bool fnDown_ = false;
};

}  // namespace kiv::platform::x11
