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
        case KeyStep::Action::reclaim:
            // The application may still look up the keys typed with the spares.
            waitUntilHandled_();
            break;
        case KeyStep::Action::acknowledge:
            // It answers only after it has handled the map change, which came before.
            waitUntilHandled_();
            break;
        case KeyStep::Action::lend:
            lend({&step, 1});
            return;
        case KeyStep::Action::press:
        case KeyStep::Action::release:
            return;
    }
    recordStep(loans_, step);
}

int KeyboardMap::lend(std::span<const KeyStep> lends) {
    for (const KeyStep& step : lends) {
        recordStep(loans_, step);
    }
    return setSpares(lends);
}

int KeyboardMap::setSpares(std::span<const KeyStep> lends) {
    // Each change is a notice the application handles on its own, and some toolkits read their
    // whole map again for each: so as few as the keys allow.
    std::vector<KeySym> run;
    int changes = 0;
    for (std::size_t index = 0; index < lends.size(); ++index) {
        run.push_back(lends[index].keysym);
        const bool last = index + 1 == lends.size();
        if (last || lends[index + 1].keycode != lends[index].keycode + 1) {
            setKeys(static_cast<KeyCode>(lends[index].keycode + 1 - run.size()), run);
            run.clear();
            ++changes;
        }
    }
    XSync(display_, False);
    return changes;
}

void KeyboardMap::setKeys(KeyCode first, std::span<const KeySym> keysyms) {
    // The same keysym at both levels, so that a held Shift still types it.
    std::vector<KeySym> syms;
    for (const KeySym keysym : keysyms) {
        syms.insert(syms.end(), {keysym, keysym});
    }
    XChangeKeyboardMapping(display_, first, 2, syms.data(), static_cast<int>(keysyms.size()));
}

void KeyboardMap::returnLoans() {
    if (loans_.touched == 0) {
        return;
    }
    waitUntilHandled_();
    std::vector<KeyStep> empties;
    for (std::size_t index = 0; index < loans_.touched && index < layout_.spares.size(); ++index) {
        empties.push_back(lendStep(layout_.spares[index], NoSymbol));
    }
    setSpares(empties);
    loans_ = {};
}

}  // namespace kiv::platform::x11
