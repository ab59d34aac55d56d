#include "KivMacHelper/platform/x11/keyboard_levels.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kiv::platform::x11 {
namespace {

struct FreeKeyboard {
    void operator()(XkbDescPtr xkb) const { XkbFreeKeyboard(xkb, 0, True); }
};
using KeyboardDescription = std::unique_ptr<XkbDescRec, FreeKeyboard>;

// The group key `keycode` types in when the keyboard is in `group`: a key with fewer groups
// brings it into range as its own rule says (most wrap, so a key of one group types it in all).
int keyGroup(XkbDescPtr xkb, KeyCode keycode, int group) {
    const int groups = XkbKeyNumGroups(xkb, keycode);
    if (groups <= 0 || group < groups) {
        return group;
    }
    const unsigned info = XkbKeyGroupInfo(xkb, keycode);
    switch (XkbOutOfRangeGroupAction(info)) {
        case XkbRedirectIntoRange: {
            const int target = XkbOutOfRangeGroupNumber(info);
            return target < groups ? target : 0;
        }
        case XkbClampIntoRange:
            return groups - 1;
        default:
            return group % groups;
    }
}

// The Unicode keysym of a character that a layout names by an older keysym (Cyrillic_zhe), which
// is how the program names it; NoSymbol for the rest. Latin-1's keysyms are their code points.
KeySym unicodeKeysym(KeySym keysym) {
    if (keysym < 0x100 || keysym >= 0xfe00) {
        return NoSymbol;
    }
    const std::uint32_t codePoint = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    return codePoint == 0 ? NoSymbol : 0x1000000 + KeySym{codePoint};
}

// The level of `type` that the modifiers of `mask` pick.
int levelFor(const XkbKeyTypeRec& type, unsigned mask) {
    const unsigned relevant = mask & type.mods.mask;
    for (int entry = 0; entry < type.map_count; ++entry) {
        const XkbKTMapEntryRec& map = type.map[entry];
        if (map.active && map.mods.mask == relevant) {
            return map.level;
        }
    }
    return 0;
}

// The keysym that key `keycode` types in the group, at its first level.
KeySym plainKeysym(XkbDescPtr xkb, KeyCode keycode, int group) {
    if (XkbKeyNumGroups(xkb, keycode) == 0 || XkbKeyGroupWidth(xkb, keycode, group) == 0) {
        return NoSymbol;
    }
    return XkbKeySymEntry(xkb, keycode, 0, group);
}

// The modifier bits a level may need and that a key of the group holds while pressed: Shift, and
// the bits that the third and fifth level keys set. Lock and Num Lock lock, so they are never
// pressed.
std::map<unsigned, KeyCode> levelModifierKeys(XkbDescPtr xkb, int group) {
    const std::vector<std::pair<KeySym, unsigned>> wanted = {{XK_Shift_L, ShiftMask},
                                                             {XK_Shift_R, ShiftMask},
                                                             {XK_ISO_Level3_Shift, 0},
                                                             {XK_ISO_Level5_Shift, 0}};
    std::map<unsigned, KeyCode> keys;
    for (const auto& [keysym, mask] : wanted) {
        for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
            const auto keycode = static_cast<KeyCode>(code);
            const unsigned bits = xkb->map->modmap[keycode];
            if (plainKeysym(xkb, keycode, keyGroup(xkb, keycode, group)) != keysym || bits == 0 ||
                (mask != 0 && bits != mask) || (bits & (bits - 1)) != 0) {
                continue;
            }
            keys.try_emplace(bits, keycode);
            break;
        }
    }
    return keys;
}

}  // namespace

std::optional<KeyLayout> readGroupLayout(Display* display) {
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
        return std::nullopt;
    }
    const KeyboardDescription xkb(
        XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd));
    if (!xkb || xkb->map == nullptr || xkb->map->modmap == nullptr) {
        return std::nullopt;
    }
    const int group = state.group;
    const unsigned locked = state.locked_mods & ~unsigned{LockMask};
    const std::map<unsigned, KeyCode> modifierKeys = levelModifierKeys(xkb.get(), group);
    std::vector<unsigned> masks = {0};
    for (const auto& entry : modifierKeys) {
        const std::size_t known = masks.size();
        for (std::size_t index = 0; index < known; ++index) {
            masks.push_back(masks[index] | entry.first);
        }
    }
    std::vector<KeyLevel> levels;
    std::vector<KeyCode> spares;
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        const auto keycode = static_cast<KeyCode>(code);
        const int symbols = XkbKeyNumSyms(xkb.get(), keycode);
        const KeySym* syms = XkbKeySymsPtr(xkb.get(), keycode);
        bool empty = true;
        for (int index = 0; index < symbols; ++index) {
            empty = empty && syms[index] == NoSymbol;
        }
        if (empty) {
            spares.push_back(keycode);
            continue;
        }
        const int keyGroupIndex = keyGroup(xkb.get(), keycode, group);
        const XkbKeyTypeRec* type = XkbKeyKeyType(xkb.get(), keycode, keyGroupIndex);
        const int width = XkbKeyGroupWidth(xkb.get(), keycode, keyGroupIndex);
        for (const unsigned held : masks) {
            const int level = levelFor(*type, held | locked);
            if (level >= width) {
                continue;
            }
            const KeySym keysym = XkbKeySymEntry(xkb.get(), keycode, level, keyGroupIndex);
            levels.push_back({keycode, keysym, held});
            if (const KeySym unicode = unicodeKeysym(keysym); unicode != NoSymbol) {
                levels.push_back({keycode, unicode, held});
            }
        }
    }
    return KeyLayout::fromLevels(levels, modifierKeys, std::move(spares));
}

}  // namespace kiv::platform::x11
