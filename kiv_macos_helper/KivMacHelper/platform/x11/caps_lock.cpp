#include "KivMacHelper/platform/x11/caps_lock.h"

#include "KivMacHelper/platform/x11/caps_lock_state.h"

namespace kiv::platform::x11 {

CapsLockRelease::CapsLockRelease(Display* display, LoanRecord& record)
    : display_(display), record_(record) {}

CapsLockRelease::~CapsLockRelease() {
    if (released_) {
        // Locked before the entry goes: a run killed between the two leaves an entry that the
        // next run drops, finding Caps Lock locked.
        setCapsLock(display_, true);
        record_.forgetCapsLockRelease();
    }
}

void CapsLockRelease::release() {
    if (asked_) {
        return;
    }
    asked_ = true;
    if (capsLockLocked(display_) != true) {
        return;
    }
    // Sent ahead of the unlock, so the server has recorded it before it unlocks.
    record_.recordCapsLockRelease();
    setCapsLock(display_, false);
    released_ = true;
}

}  // namespace kiv::platform::x11
