#include "KivMacHelper/platform/x11/keyboard_table.h"

#include <memory>
#include <vector>

namespace kiv::platform::x11 {
namespace {

// Gives the keys from `first` on the keysyms of `keysyms`, each at both levels, so that a held
// Shift still types it.
void setKeys(Display* display, KeyCode first, std::span<const KeySym> keysyms) {
    std::vector<KeySym> syms;
    for (const KeySym keysym : keysyms) {
        syms.insert(syms.end(), {keysym, keysym});
    }
    XChangeKeyboardMapping(display, first, 2, syms.data(), static_cast<int>(keysyms.size()));
}

}  // namespace

KeyTable readKeyTable(Display* display) {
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
    const KeySym* syms = table.get();
    return {static_cast<KeyCode>(minKeycode), perKeycode,
            std::vector<KeySym>(syms, syms + static_cast<std::size_t>(count * perKeycode))};
}

int changeKeys(Display* display, std::span<const KeyStep> lends) {
    // Each change is a notice the application handles on its own, and some toolkits read their
    // whole map again for each: so as few as the keys allow.
    std::vector<KeySym> run;
    int changes = 0;
    for (std::size_t index = 0; index < lends.size(); ++index) {
        run.push_back(lends[index].keysym);
        const bool last = index + 1 == lends.size();
        if (last || lends[index + 1].keycode != lends[index].keycode + 1) {
            setKeys(display, static_cast<KeyCode>(lends[index].keycode + 1 - run.size()), run);
            run.clear();
            ++changes;
        }
    }
    XSync(display, False);
    return changes;
}

}  // namespace kiv::platform::x11
