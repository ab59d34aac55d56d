#pragma once
// The keymap of the backend's virtual keyboard. It is ours to upload: the ordinary keymap of the
// desktop (the evdev rules and the layout $XKB_DEFAULT_LAYOUT names, else "us"), so that editing
// keys, Return, Tab and the paste chord keep their usual codes, with the characters that no key of
// it types placed on its spare keys (codes that type nothing).

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/linux/keysyms.h"

namespace kiv::platform::wayland {

// A key as the virtual keyboard sends it: its evdev code, and the modifier keys (Shift, the
// level-three and level-five shifts) held around it to reach the keysym's level.
struct KeyStroke {
    std::uint32_t code = 0;
    std::vector<keysyms::Keysym> modifiers;
    bool operator==(const KeyStroke&) const = default;
};

struct XkbContextFree {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct XkbKeymapFree {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

class Keymap {
public:
    // Nothing when xkbcommon finds no keymap data on this machine.
    static std::unique_ptr<Keymap> standard();
    // The keymap `text` describes (xkbcommon's text format, as a compositor sends it to its
    // clients); nothing when xkbcommon cannot compile it.
    static std::unique_ptr<Keymap> fromText(const std::string& text);

    // The key that types `keysym` in the ordinary keymap.
    std::optional<KeyStroke> strokeFor(keysyms::Keysym keysym) const;
    // How many characters the spare keys can take at once.
    std::size_t spareCount() const { return spares_.size(); }
    // The spare key that the `index`-th extra keysym is placed on.
    std::uint32_t spareCode(std::size_t index) const;
    // The keymap as text, with `extra[i]` typed by spare key i (at most spareCount()); empty when
    // xkbcommon cannot compile it.
    std::string textWith(const std::vector<keysyms::Keysym>& extra) const;
    // The modifier mask that `modifiers` (Shift, Control, Alt and the level shifts' keysyms) hold
    // down.
    std::uint32_t modifierMask(const std::vector<keysyms::Keysym>& modifiers) const;

    Keymap(std::unique_ptr<xkb_context, XkbContextFree> context,
           std::unique_ptr<xkb_keymap, XkbKeymapFree> keymap);

private:
    struct Spare {
        xkb_keycode_t keycode = 0;
        std::string name;
    };

    std::unique_ptr<xkb_context, XkbContextFree> context_;
    std::unique_ptr<xkb_keymap, XkbKeymapFree> keymap_;
    std::string text_;
    void readLevels(xkb_keycode_t keycode);
    // `stroke` types `keysym` unless a stroke with fewer modifiers does already.
    void keep(keysyms::Keysym keysym, const KeyStroke& stroke);

    std::map<keysyms::Keysym, KeyStroke> strokes_;
    // The mask that each level-choosing modifier key sets while it is down.
    std::map<keysyms::Keysym, std::uint32_t> levelModifiers_;
    std::vector<Spare> spares_;
};

}  // namespace kiv::platform::wayland
