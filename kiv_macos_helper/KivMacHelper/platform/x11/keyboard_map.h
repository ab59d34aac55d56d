#pragma once
// The keyboard map the X server holds, and the spare keys lent from it.
//
// Characters that no key types are lent a spare key code (one the map leaves empty) for the rest of
// the run. The loans are returned, and the map is as it was, when this object goes. A spare key is
// only given a second character after the application has handled the first: until then it may
// still look the key up and read the new character instead.

#include <X11/Xlib.h>

#include <functional>

#include "KivMacHelper/platform/x11/key_plan.h"

namespace kiv::platform::x11 {

class KeyboardMap {
public:
    // `waitUntilHandled` returns once the application in front has handled every key sent so far
    // (or gave up waiting).
    KeyboardMap(Display* display, std::function<void()> waitUntilHandled);
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;
    ~KeyboardMap();

    const KeyLayout& layout() const { return layout_; }
    const SpareLoans& loans() const { return loans_; }
    bool hasKeysym(KeySym keysym) const { return layout_.strokeFor(keysym).has_value(); }

    // Carries out a lend or reclaim step of a plan.
    void apply(const KeyStep& step);

private:
    void setSpare(KeyCode keycode, KeySym keysym);
    void returnLoans();

    Display* display_;
    std::function<void()> waitUntilHandled_;
    KeyLayout layout_;
    SpareLoans loans_;
};

}  // namespace kiv::platform::x11
