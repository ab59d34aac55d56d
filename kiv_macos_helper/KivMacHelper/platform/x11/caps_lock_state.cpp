#include "KivMacHelper/platform/x11/caps_lock_state.h"

#include <X11/XKBlib.h>

namespace kiv::platform::x11 {

std::optional<bool> capsLockLocked(Display* display) {
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
        return std::nullopt;
    }
    return (state.locked_mods & LockMask) != 0;
}

void setCapsLock(Display* display, bool locked) {
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, locked ? LockMask : 0);
    XSync(display, False);
}

}  // namespace kiv::platform::x11
