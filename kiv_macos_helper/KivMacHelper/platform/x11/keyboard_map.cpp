#include "KivMacHelper/platform/x11/keyboard_map.h"

#include <memory>
#include <utility>

namespace kiv::platform::x11 {
namespace {

KeyLayout readLayout(Display* display) {
    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    const int count = maxKeycode - minKeycode + 1;
    if (count <= 0) {
        return {};
    }
    int perKeycode = 0;
    const std::unique_ptr<KeySym, int (*)(void*)> table(
        XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode), count, &perKeycode), XFree);
    if (!table || perKeycode <= 0) {
        return {};
    }
    return KeyLayout::fromTable(static_cast<KeyCode>(minKeycode), perKeycode,
                                {table.get(), static_cast<std::size_t>(count * perKeycode)});
}

}  // namespace

KeyboardMap::KeyboardMap(Display* display, std::function<void()> waitUntilHandled)
    : display_(display),
      waitUntilHandled_(std::move(waitUntilHandled)),
      layout_(readLayout(display)) {}

KeyboardMap::~KeyboardMap() {
    returnLoans();
}

void KeyboardMap::apply(const KeyStep& step) {
    switch (step.action) {
        case KeyStep::Action::lend:
            setSpare(step.keycode, step.keysym);
            break;
        case KeyStep::Action::reclaim:
            // The application may still look up the keys typed with the spares.
            waitUntilHandled_();
            break;
        case KeyStep::Action::acknowledge:
            // It answers only after it has handled the map change, which came before.
            waitUntilHandled_();
            break;
        case KeyStep::Action::press:
        case KeyStep::Action::release:
            return;
    }
    recordStep(loans_, step);
}

void KeyboardMap::setSpare(KeyCode keycode, KeySym keysym) {
    // The same keysym at both levels, so that a held Shift still types it.
    KeySym syms[2] = {keysym, keysym};
    XChangeKeyboardMapping(display_, keycode, 2, syms, 1);
    XSync(display_, False);
}

void KeyboardMap::returnLoans() {
    if (loans_.touched == 0) {
        return;
    }
    waitUntilHandled_();
    for (std::size_t index = 0; index < loans_.touched && index < layout_.spares.size(); ++index) {
        setSpare(layout_.spares[index], NoSymbol);
    }
    loans_ = {};
}

}  // namespace kiv::platform::x11
