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

// A key and the modifiers (X's mask: ShiftMask, the bit of the third level, ...) held around it.
struct KeyStroke {
    KeyCode keycode = 0;
    unsigned modifiers = 0;
    bool operator==(const KeyStroke&) const = default;
};

// What one key types in the group the keyboard is in, with `modifiers` held and the locks as they
// are: keyboard_levels.cpp reads these from the server.
struct KeyLevel {
    KeyCode keycode = 0;
    KeySym keysym = NoSymbol;
    unsigned modifiers = 0;
    bool operator==(const KeyLevel&) const = default;
};

// The keyboard map as the X server holds it, in the group the keyboard is in: the key of each
// keysym at the level that takes the fewest modifiers, the keys that hold each modifier a level
// needs, and the key codes that type nothing, which characters without a key of their own borrow.
struct KeyLayout {
    std::map<KeySym, KeyStroke> keys;
    std::map<unsigned, KeyCode> modifierKeys;  // by modifier bit
    std::vector<KeyCode> spares;

    // From the server's core table: `perKeycode` keysyms for each key code from `minKeycode` on,
    // the first group's two levels only.
    static KeyLayout fromTable(KeyCode minKeycode, int perKeycode, std::span<const KeySym> table);
    // From the levels of the group in use; a level that needs a modifier no key of
    // `modifierKeys` holds is left out.
    static KeyLayout fromLevels(std::span<const KeyLevel> levels,
                                std::map<unsigned, KeyCode> modifierKeys,
                                std::vector<KeyCode> spares);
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
// it; `terminalKeys` when the application in front is a terminal. A key that the group in use
// types only with a modifier of its level, or not at all (`v` on a Cyrillic group), is lent a
// spare: a shortcut is looked up by keysym in the group in use. Nothing when the keyboard has no
// key for it and no spare, or no key for one of the modifiers.
std::optional<KeyPlan> planKey(const KeyLayout& layout, const SpareLoans& loans, VirtualKey key,
                               bool down, EventFlags flags, bool terminalKeys);

}  // namespace kiv::platform::x11
