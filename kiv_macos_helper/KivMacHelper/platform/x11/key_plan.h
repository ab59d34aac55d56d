#pragma once
// What posting a keyboard event does to the X keyboard, worked out before anything is sent: the
// keys, the modifiers held around them, and the spare keys that must first be lent a keysym. Only
// values here: x11_events.cpp carries a plan out, keyboard_map.cpp reads the map from the server.

#include <X11/X.h>

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "KivMacHelper/platform/events.h"

namespace kiv::platform::x11 {

struct KeyStroke {
    KeyCode keycode = 0;
    bool shift = false;
    bool operator==(const KeyStroke&) const = default;
};

// The keyboard map as the X server holds it: the key of each keysym at its first two levels, and
// the key codes that type nothing, which characters without a key of their own borrow.
struct KeyLayout {
    std::map<KeySym, KeyStroke> keys;
    std::vector<KeyCode> spares;

    // From the server's table: `perKeycode` keysyms for each key code from `minKeycode` on.
    static KeyLayout fromTable(KeyCode minKeycode, int perKeycode, std::span<const KeySym> table);
    // The key that types `keysym` on the map as it stands.
    std::optional<KeyStroke> strokeFor(KeySym keysym) const;
};

// The spare keys lent so far. They are lent in the order of KeyLayout::spares; once every one is,
// they are all taken back and lent again from the first.
struct SpareLoans {
    std::map<KeySym, KeyCode> lent;
    std::size_t next = 0;     // index of the next spare to lend
    std::size_t touched = 0;  // spares that were lent at some point, emptied again at the end
    bool operator==(const SpareLoans&) const = default;
};

// One thing done to the keyboard.
struct KeyStep {
    enum class Action {
        press,
        release,
        // spare key `keycode` types `keysym` from now on; the lends of a batch come together
        lend,
        reclaim,  // every spare is lent: wait until the application has read what they typed
        // wait until the application has taken in the map as the lends left it: an application
        // that looked the key up in its old map would type the spare's previous character
        acknowledge,
    };
    Action action = Action::press;
    KeyCode keycode = 0;
    KeySym keysym = NoSymbol;
    bool operator==(const KeyStep&) const = default;
};

KeyStep pressStep(KeyCode keycode);
KeyStep releaseStep(KeyCode keycode);
KeyStep lendStep(KeyCode keycode, KeySym keysym);
KeyStep reclaimStep();
KeyStep acknowledgeStep();

// Steps in the order they are sent.
using KeyPlan = std::vector<KeyStep>;

// The loans once `step` is done; only lend and reclaim steps change them.
void recordStep(SpareLoans& loans, const KeyStep& step);

// Typing `units` one character at a time, lending spare keys to characters that no key types.
// `ahead` is the text that the run types after `units`: when a spare has to be lent, the
// characters there that no key types are lent the free spares too, in the order they come, so that
// the application takes in one new map for all of them. Nothing when a character has no key and
// no spare is left to lend it.
std::optional<KeyPlan> planText(const KeyLayout& layout, SpareLoans loans,
                                std::u16string_view units, std::u16string_view ahead = {});

// Key `key` of the program's numbering going down or up with the modifiers of `flags` held around
// it; `terminalKeys` when the application in front is a terminal. Nothing when the keyboard has no
// key for it or for one of the modifiers.
std::optional<KeyPlan> planKey(const KeyLayout& layout, VirtualKey key, bool down, EventFlags flags,
                               bool terminalKeys);

}  // namespace kiv::platform::x11
