#include "KivMacHelper/platform/x11/keyboard_map.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <memory>

namespace kiv::platform::x11 {

KeySym keysymForCodePoint(char32_t codePoint) {
    if (codePoint == U'\n' || codePoint == U'\r') {
        return XK_Return;
    }
    if (codePoint == U'\t') {
        return XK_Tab;
    }
    if ((codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return codePoint;
    }
    return 0x01000000 | codePoint;
}

KeyboardMap::KeyboardMap(Display* display, std::function<void()> waitUntilHandled)
    : display_(display), waitUntilHandled_(std::move(waitUntilHandled)) {
    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(display_, &minKeycode, &maxKeycode);
    int perKeycode = 0;
    const int count = maxKeycode - minKeycode + 1;
    std::unique_ptr<KeySym, int (*)(void*)> map(
        XGetKeyboardMapping(display_, static_cast<KeyCode>(minKeycode), count, &perKeycode), XFree);
    if (!map) {
        return;
    }
    for (int index = 0; index < count; ++index) {
        const KeySym* syms = map.get() + index * perKeycode;
        const auto keycode = static_cast<KeyCode>(minKeycode + index);
        bool empty = true;
        for (int level = 0; level < perKeycode; ++level) {
            empty = empty && syms[level] == NoSymbol;
        }
        if (empty) {
            spares_.push_back(keycode);
            continue;
        }
        // The first group's two levels: plain and with Shift. The lowest one wins.
        for (int level = std::min(perKeycode, 2) - 1; level >= 0; --level) {
            const KeySym keysym = syms[level];
            const auto known = keys_.find(keysym);
            if (keysym != NoSymbol &&
                (known == keys_.end() || (known->second.shift && level == 0))) {
                keys_[keysym] = {keycode, level == 1};
            }
        }
    }
}

KeyboardMap::~KeyboardMap() {
    returnLoans();
}

std::optional<KeyStroke> KeyboardMap::existingStrokeFor(KeySym keysym) const {
    const auto key = keys_.find(keysym);
    if (key == keys_.end()) {
        return std::nullopt;
    }
    return key->second;
}

std::optional<KeyStroke> KeyboardMap::strokeFor(KeySym keysym) {
    if (keysym == NoSymbol) {
        return std::nullopt;
    }
    if (const auto existing = existingStrokeFor(keysym)) {
        return existing;
    }
    if (const auto loan = loans_.find(keysym); loan != loans_.end()) {
        return KeyStroke{loan->second, false};
    }
    if (spares_.empty()) {
        return std::nullopt;
    }
    if (nextSpare_ == spares_.size()) {
        // Every spare key is lent: wait until the application has read the keys typed with them,
        // then start over.
        waitUntilHandled_();
        loans_.clear();
        nextSpare_ = 0;
    }
    const KeyCode keycode = spares_[nextSpare_++];
    setSpare(keycode, keysym);
    loans_[keysym] = keycode;
    return KeyStroke{keycode, false};
}

void KeyboardMap::setSpare(KeyCode keycode, KeySym keysym) {
    // The same keysym at both levels, so that a held Shift still types it.
    KeySym syms[2] = {keysym, keysym};
    XChangeKeyboardMapping(display_, keycode, 2, syms, 1);
    XSync(display_, False);
}

void KeyboardMap::returnLoans() {
    if (nextSpare_ == 0) {
        return;
    }
    waitUntilHandled_();
    for (std::size_t index = 0; index < nextSpare_; ++index) {
        setSpare(spares_[index], NoSymbol);
    }
    loans_.clear();
    nextSpare_ = 0;
}

}  // namespace kiv::platform::x11
