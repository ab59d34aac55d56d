#pragma once
// Keysyms: the numbers X and xkbcommon give the symbol a key types. What the program's keys and
// characters are typed with on a Linux desktop, whichever backend presses the keys.

#include <cstdint>
#include <optional>
#include <vector>

#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/key_codes.h"

namespace kiv::platform::keysyms {

using Keysym = std::uint32_t;

inline constexpr Keysym none = 0;
inline constexpr Keysym letterV = 0x0076;
inline constexpr Keysym backspace = 0xff08;
inline constexpr Keysym tab = 0xff09;
inline constexpr Keysym returnKey = 0xff0d;
inline constexpr Keysym home = 0xff50;
inline constexpr Keysym insert = 0xff63;
inline constexpr Keysym left = 0xff51;
inline constexpr Keysym right = 0xff53;
inline constexpr Keysym forwardDelete = 0xffff;
inline constexpr Keysym shiftLeft = 0xffe1;
inline constexpr Keysym controlLeft = 0xffe3;
inline constexpr Keysym altLeft = 0xffe9;
// The keys that choose a key's third and fifth levels (AltGr and the like).
inline constexpr Keysym levelThreeShift = 0xfe03;
inline constexpr Keysym levelFiveShift = 0xfe11;

// The keysym of one of the program's keys; nothing for a key it never presses.
constexpr std::optional<Keysym> forVirtualKey(VirtualKey key) {
    switch (key) {
        case keyV:
            return letterV;
        case keyBackspace:
            return backspace;
        case keyHome:
            return home;
        case keyHelp:
            return insert;
        case keyForwardDelete:
            return forwardDelete;
        case keyLeftArrow:
            return left;
        case keyRightArrow:
            return right;
        default:
            return std::nullopt;
    }
}

// The keysym a character is typed with: Latin-1 has its own, line breaks and tabs are keys, every
// other character has the keysym that stands for its code point.
constexpr Keysym forCodePoint(char32_t codePoint) {
    if (codePoint == U'\n' || codePoint == U'\r') {
        return returnKey;
    }
    if (codePoint == U'\t') {
        return tab;
    }
    if ((codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return codePoint;
    }
    return 0x01000000 | codePoint;
}

// Whether the event is the paste shortcut, which terminals take with Shift added.
constexpr bool isPasteShortcut(VirtualKey key, EventFlags flags) {
    return key == keyV && (flags & flagCommand) != 0;
}

// The modifiers held around a key with `flags`: Command is played as Control (the shortcut key of
// Linux applications), and terminals paste with Shift as well.
inline std::vector<Keysym> modifiersFor(EventFlags flags, bool terminalPaste) {
    std::vector<Keysym> modifiers;
    if ((flags & (flagCommand | flagControl)) != 0) {
        modifiers.push_back(controlLeft);
    }
    if ((flags & flagShift) != 0 || terminalPaste) {
        modifiers.push_back(shiftLeft);
    }
    if ((flags & flagOption) != 0) {
        modifiers.push_back(altLeft);
    }
    return modifiers;
}

}  // namespace kiv::platform::keysyms
