#include "KivMacHelper/platform/wayland/keymap.h"

#include <cstdlib>
#include <iterator>
#include <utility>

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

// The keysym the program types a key's character by, where the keymap names it by another
// (EuroSign for U+20AC, Cyrillic_a for U+0430); none for a key that is no character of its own
// (the function, keypad and dead keys).
keysyms::Keysym characterKeysym(xkb_keysym_t keysym) {
    constexpr xkb_keysym_t functionKeys = 0xfe00, unicodeKeysyms = 0x01000000;
    if (keysym >= functionKeys && keysym < unicodeKeysyms) {
        return keysyms::none;
    }
    const char32_t codePoint = xkb_keysym_to_utf32(keysym);
    return codePoint >= 0x20 && codePoint != 0x7f ? keysyms::forCodePoint(codePoint)
                                                  : keysyms::none;
}

struct XkbStateFree {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

// The modifier keys that choose a key's levels, in the order they are pressed.
constexpr keysyms::Keysym levelModifierKeys[] = {keysyms::shiftLeft, keysyms::levelThreeShift,
                                                 keysyms::levelFiveShift};

// The lowest key whose plain level is `keysym`.
std::optional<xkb_keycode_t> plainKeyFor(xkb_keymap* map, keysyms::Keysym keysym) {
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(map);
         keycode <= xkb_keymap_max_keycode(map) && keycode >= evdevOffset; ++keycode) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_num_layouts_for_key(map, keycode) > 0 &&
            xkb_keymap_key_get_syms_by_level(map, keycode, 0, 0, &syms) == 1 &&
            syms[0] == keysym) {
            return keycode;
        }
    }
    return std::nullopt;
}

// What each level modifier's key sets while it is down, as the keymap's own state tells: which
// modifier a layout binds the level-three shift to is the layout's to say.
std::map<keysyms::Keysym, std::uint32_t> levelModifierMasks(xkb_keymap* map) {
    std::map<keysyms::Keysym, std::uint32_t> masks;
    for (const keysyms::Keysym modifier : levelModifierKeys) {
        const auto keycode = plainKeyFor(map, modifier);
        const std::unique_ptr<xkb_state, XkbStateFree> state(xkb_state_new(map));
        if (!keycode || !state) {
            continue;
        }
        xkb_state_update_key(state.get(), *keycode, XKB_KEY_DOWN);
        const std::uint32_t mask = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
        if (mask != 0) {
            masks[modifier] = mask;
        }
    }
    return masks;
}

// The fewest level modifiers whose masks make up one of the masks that choose `level`; nothing
// when no set of them does (a level of Caps Lock or Num Lock).
std::optional<std::vector<keysyms::Keysym>> modifiersForLevel(
    xkb_keymap* map, xkb_keycode_t keycode, xkb_level_index_t level,
    const std::map<keysyms::Keysym, std::uint32_t>& modifierMasks) {
    constexpr std::size_t maxMasks = 16;
    xkb_mod_mask_t masks[maxMasks] = {};
    const std::size_t count = xkb_keymap_key_get_mods_for_level(map, keycode, 0, level, masks,
                                                                maxMasks);
    std::optional<std::vector<keysyms::Keysym>> best;
    for (std::size_t index = 0; index < count; ++index) {
        constexpr unsigned subsets = 1U << std::size(levelModifierKeys);
        for (unsigned subset = 0; subset < subsets; ++subset) {
            std::vector<keysyms::Keysym> held;
            std::uint32_t mask = 0;
            for (std::size_t bit = 0; bit < std::size(levelModifierKeys); ++bit) {
                const auto found = modifierMasks.find(levelModifierKeys[bit]);
                if ((subset & (1U << bit)) != 0 && found != modifierMasks.end()) {
                    held.push_back(levelModifierKeys[bit]);
                    mask |= found->second;
                }
            }
            if (mask == masks[index] && (!best || best->size() > held.size())) {
                best = std::move(held);
            }
        }
    }
    return best;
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
    levelModifiers_ = levelModifierMasks(map);
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(map);
         keycode <= xkb_keymap_max_keycode(map) && keycode >= evdevOffset; ++keycode) {
        const char* name = xkb_keymap_key_get_name(map, keycode);
        if (name == nullptr) {
            continue;
        }
        if (xkb_keymap_num_layouts_for_key(map, keycode) == 0) {
            spares_.push_back({keycode, name});
            continue;
        }
        readLevels(keycode);
    }
}

// Every level of the first layout that the level modifiers reach. A keysym goes to the key that
// needs the fewest modifiers held, the lowest key of those.
void Keymap::readLevels(xkb_keycode_t keycode) {
    xkb_keymap* map = keymap_.get();
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(map, keycode, 0);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(map, keycode, 0, level, &syms) != 1) {
            continue;
        }
        auto held = modifiersForLevel(map, keycode, level, levelModifiers_);
        if (!held) {
            continue;
        }
        const KeyStroke stroke{keycode - evdevOffset, std::move(*held)};
        keep(syms[0], stroke);
        keep(characterKeysym(syms[0]), stroke);
    }
}

void Keymap::keep(keysyms::Keysym keysym, const KeyStroke& stroke) {
    // An X client (Xwayland) receives no key beyond 255 in X's numbering: such keys (EuroSign's
    // own, the media keys) come after every ordinary key with its modifiers.
    const auto rank = [](const KeyStroke& key) {
        return std::pair(key.code + evdevOffset > 255, key.modifiers.size());
    };
    const auto known = strokes_.find(keysym);
    if (keysym != keysyms::none &&
        (known == strokes_.end() || rank(known->second) > rank(stroke))) {
        strokes_[keysym] = stroke;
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
        const auto level = levelModifiers_.find(modifier);
        if (level != levelModifiers_.end()) {
            mask |= level->second;
            continue;
        }
        const char* name = modifierName(modifier);
        const xkb_mod_index_t index =
            name != nullptr ? xkb_keymap_mod_get_index(keymap_.get(), name) : XKB_MOD_INVALID;
        if (index != XKB_MOD_INVALID && index < 32) {
            mask |= std::uint32_t{1} << index;
        }
    }
    return mask;
}

}  // namespace kiv::platform::wayland
