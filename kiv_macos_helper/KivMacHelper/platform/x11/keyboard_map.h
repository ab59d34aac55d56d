#pragma once
// The keyboard map the X server holds, in the group the keyboard is in, and the spare keys lent
// from it. A spare is given one group, which the server brings every group into, so what it is
// lent types the same in all.
//
// Characters that no key types are lent a spare key code (one the map leaves empty) for the rest of
// the run. The loans are returned, and the map is as it was, when this object goes. A spare key is
// only given a second character after the application has handled the first: until then it may
// still look the key up and read the new character instead. The loans are recorded where the next
// run finds them (loan_record.h), and the loans of runs killed before they could return theirs are
// reclaimed before the map is read, as is the Caps Lock of runs killed with it let go.

#include <X11/Xlib.h>

#include <span>

#include "KivMacHelper/platform/x11/caps_lock.h"
#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/key_plan.h"
#include "KivMacHelper/platform/x11/keyboard_levels.h"
#include "KivMacHelper/platform/x11/loan_record.h"
#include "KivMacHelper/platform/x11/x11_posted_input.h"

namespace kiv::platform::x11 {

class KeyboardMap {
public:
    // `input` is waited on until the application in front has handled every key and map change
    // sent so far, before a spare is lent again and before the loans are returned.
    KeyboardMap(const DisplayConnection& display, X11PostedInput& input);
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;
    ~KeyboardMap();

    const KeyLayout& layout() const { return layout_; }
    const SpareLoans& loans() const { return loans_; }
    bool hasKeysym(KeySym keysym) const { return layout_.strokeFor(keysym).has_value(); }

    // Lets Caps Lock go until this object goes, which the layout counts on; called before the
    // first key is sent, so that a run that sends none leaves it alone.
    void releaseCapsLock() { capsLock_.release(); }
    // Carries out a reclaim or acknowledge step of a plan.
    void apply(const KeyStep& step);
    // Carries out a plan's batch of lend steps: one map change for each run of adjacent keys. The
    // number of changes made.
    int lend(std::span<const KeyStep> lends);

private:
    void returnLoans();

    const DisplayConnection& display_;
    X11PostedInput& input_;
    LoanRecord record_;
    CapsLockRelease capsLock_;
    KeyLayout layout_;
    SpareLoans loans_;
};

}  // namespace kiv::platform::x11
