/*
 * Compiles a keymap with xkbcommon, from the machine's defaults or from given text, and indexes it
 * once in the constructor: the keys that type a keysym, and the named keys that carry no symbols.
 * Those tables do not change afterwards. textWith() puts extra keysyms on the spare keys in order,
 * so entry i of its argument is typed by spareCode(i), and codes belong with the text made from
 * the same list.
 */
#include "KivMacHelper/platform/wayland/keymap.h"

#include <cstdlib>

namespace kiv::platform::wayland {
namespace {

// xkbcommon numbers keys from 8 on, as X does; the virtual keyboard takes evdev codes.
constexpr xkb_keycode_t evdevOffset = 8;

// xkbcommon hands the keymap string over as malloc'ed memory, so it must go back through free(),
// not delete.
struct XkbStringFree {
    void operator()(char* text) const { std::free(text); }
};

std::string keymapText(xkb_keymap* keymap) {
    const std::unique_ptr<char, XkbStringFree> text(
        xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1));
    return text ? std::string(text.get()) : std::string();
}

// The name xkbcommon reads a keysym by ("eacute", "U1F600").
std::string keysymName(keysyms::Keysym keysym) {
    char name[64] = {};
    // The result is the name's length, or -1 for an invalid keysym; both that and an empty name
    // come back as an empty string.
    if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0) {
        return {};
    }
    return name;
}

const char* modifierName(keysyms::Keysym keysym) {
    // Only the left-hand keysyms are mapped; any other gets no name and adds nothing to the mask.
    switch (keysym) {
        case keysyms::shiftLeft:
            return XKB_MOD_NAME_SHIFT;
        case keysyms::controlLeft:
            return XKB_MOD_NAME_CTRL;
        case keysyms::altLeft:
            return XKB_MOD_NAME_ALT;
        default:
            return nullptr;
    }
}

}  // namespace

std::unique_ptr<Keymap> Keymap::standard() {
    std::unique_ptr<xkb_context, XkbContextFree> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context) {
        return nullptr;
    }
    // Empty names take xkbcommon's defaults and the XKB_DEFAULT_* variables.
    const xkb_rule_names names = {};
    std::unique_ptr<xkb_keymap, XkbKeymapFree> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        return nullptr;
    }
    auto ours = std::make_unique<Keymap>(std::move(context), std::move(keymap));
    // A keymap that cannot be written out as text is useless for uploading, so it counts as a
    // failure. The explicit move is needed because a local inside a conditional expression is not
    // moved implicitly.
    return ours->text_.empty() ? nullptr : std::move(ours);
}

std::unique_ptr<Keymap> Keymap::fromText(const std::string& text) {
    std::unique_ptr<xkb_context, XkbContextFree> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context) {
        return nullptr;
    }
    std::unique_ptr<xkb_keymap, XkbKeymapFree> keymap(xkb_keymap_new_from_string(
        context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        return nullptr;
    }
    auto ours = std::make_unique<Keymap>(std::move(context), std::move(keymap));
    return ours->text_.empty() ? nullptr : std::move(ours);
}

Keymap::Keymap(std::unique_ptr<xkb_context, XkbContextFree> context,
               std::unique_ptr<xkb_keymap, XkbKeymapFree> keymap)
    : context_(std::move(context)), keymap_(std::move(keymap)), text_(keymapText(keymap_.get())) {
    xkb_keymap* map = keymap_.get();
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(map);
         keycode <= xkb_keymap_max_keycode(map) && keycode >= evdevOffset; ++keycode) {
        const char* name = xkb_keymap_key_get_name(map, keycode);
        // Without a name a key cannot be addressed in the keymap text, so it could not serve as a
        // spare either.
        if (name == nullptr) {
            continue;
        }
        if (xkb_keymap_num_layouts_for_key(map, keycode) == 0) {
            spares_.push_back({keycode, name});
            continue;
        }
        // The first layout's two lowest levels: plain and with Shift. The lowest one wins.
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(map, keycode, 0, level, &syms);
            // Zero means the level is absent or types nothing, and more than one is a sequence
            // that a single keysym cannot look up.
            if (count != 1) {
                continue;
            }
            // Keycode 38 becomes evdev code 30.
            const KeyStroke stroke{keycode - evdevOffset, level == 1};
            const auto known = strokes_.find(syms[0]);
            // A plain stroke replaces a shifted one found earlier on another key; between equals
            // the lower keycode stays, as the loop runs upwards.
            if (known == strokes_.end() || (known->second.shift && !stroke.shift)) {
                strokes_[syms[0]] = stroke;
            }
        }
    }
}

std::optional<KeyStroke> Keymap::strokeFor(keysyms::Keysym keysym) const {
    const auto found = strokes_.find(keysym);
    return found != strokes_.end() ? std::optional(found->second) : std::nullopt;
}

std::uint32_t Keymap::spareCode(std::size_t index) const {
    // at() throws for an index of spareCount() or more.
    return spares_.at(index).keycode - evdevOffset;
}

// The symbols section is the keymap's last: the extra keys go before its closing brace, then the
// whole is compiled again so that what is uploaded is exactly what xkbcommon reads.
std::string Keymap::textWith(const std::vector<keysyms::Keysym>& extra) const {
    if (extra.empty()) {
        return text_;
    }
    if (extra.size() > spares_.size()) {
        return {};
    }
    // The last closing brace ends the keymap and the one before it ends the symbols section. A
    // find at position 0 is ruled out because keymapEnd - 1 would wrap round and search the whole
    // text.
    const auto keymapEnd = text_.rfind("};");
    const auto symbolsEnd = keymapEnd == std::string::npos || keymapEnd == 0
                                ? std::string::npos
                                : text_.rfind("};", keymapEnd - 1);
    if (symbolsEnd == std::string::npos) {
        return {};
    }
    std::string keys;
    for (std::size_t index = 0; index < extra.size(); ++index) {
        const std::string name = keysymName(extra[index]);
        if (name.empty()) {
            return {};
        }
        // A single level is given, so the character needs no Shift. The key had no symbols before,
        // so no existing character is lost.
        keys += "\tkey <" + spares_[index].name + "> { [ " + name + " ] };\n";
    }
    // Starting from a copy of the ordinary text keeps extras of an earlier call from piling up.
    std::string text = text_;
    text.insert(symbolsEnd, keys);
    const std::unique_ptr<xkb_keymap, XkbKeymapFree> compiled(xkb_keymap_new_from_string(
        context_.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    return compiled ? keymapText(compiled.get()) : std::string();
}

std::uint32_t Keymap::modifierMask(const std::vector<keysyms::Keysym>& modifiers) const {
    std::uint32_t mask = 0;
    for (const keysyms::Keysym modifier : modifiers) {
        const char* name = modifierName(modifier);
        const xkb_mod_index_t index =
            name != nullptr ? xkb_keymap_mod_get_index(keymap_.get(), name) : XKB_MOD_INVALID;
        // The mask has 32 bits, and shifting by 32 or more would be undefined. With Shift at index
        // 0 and Control at 2, the two together give 1 | 4 = 5.
        if (index != XKB_MOD_INVALID && index < 32) {
            mask |= std::uint32_t{1} << index;
        }
    }
    return mask;
}

}  // namespace kiv::platform::wayland
