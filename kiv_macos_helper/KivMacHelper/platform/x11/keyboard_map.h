#pragma once
// Which key types which character, on the keyboard map the X server holds now.
//
// Characters that no key types are lent a spare key code (one the map leaves empty) for the rest of
// the run. The loans are returned, and the map is as it was, when this object goes. A spare key is
// only given a second character after the application has handled the first: until then it may
// still look the key up and read the new character instead.

#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kiv::platform::x11 {

struct KeyStroke {
    KeyCode keycode = 0;
    bool shift = false;
};

class KeyboardMap {
public:
    // `waitUntilHandled` returns once the application in front has handled every key sent so far
    // (or gave up waiting).
    KeyboardMap(Display* display, std::function<void()> waitUntilHandled);
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;
    ~KeyboardMap();

    // The key for `keysym` at the first or second level, lending a spare key when none has it.
    // Nothing when the keysym is NoSymbol or no spare key is left.
    std::optional<KeyStroke> strokeFor(KeySym keysym);
    // The key that types `keysym` on the map as it stands, without lending.
    std::optional<KeyStroke> existingStrokeFor(KeySym keysym) const;
    bool hasKeysym(KeySym keysym) const { return existingStrokeFor(keysym).has_value(); }

private:
    void setSpare(KeyCode keycode, KeySym keysym);
    void returnLoans();

    Display* display_;
    std::function<void()> waitUntilHandled_;
    std::map<KeySym, KeyStroke> keys_;
    std::vector<KeyCode> spares_;
    std::map<KeySym, KeyCode> loans_;
    std::size_t nextSpare_ = 0;
};

// The keysym a character is typed with: Latin-1 has its own, line breaks and tabs are keys, every
// other character has the keysym that stands for its code point.
KeySym keysymForCodePoint(char32_t codePoint);

}  // namespace kiv::platform::x11
