#pragma once
// Caps Lock, which a run lets go for its keys. Applications turn the letters of keys that do not
// take Lock into account (spare keys, digits' rows) into capitals when it is on, so a run types
// with it off, and locks it again when it ends. A run killed with SIGKILL cannot: so the release
// is recorded, before it is made, where the next run finds it (loan_record.h).

#include <X11/Xlib.h>

#include "KivMacHelper/platform/x11/loan_record.h"

namespace kiv::platform::x11 {

// Caps Lock let go for the run's keys, and locked again when this goes.
class CapsLockRelease {
public:
    CapsLockRelease(Display* display, LoanRecord& record);
    CapsLockRelease(const CapsLockRelease&) = delete;
    CapsLockRelease& operator=(const CapsLockRelease&) = delete;
    ~CapsLockRelease();

    // Unlocks Caps Lock if it is locked; does nothing the second time.
    void release();

private:
    Display* display_;
    LoanRecord& record_;
    bool asked_ = false;
    bool released_ = false;
};

}  // namespace kiv::platform::x11
