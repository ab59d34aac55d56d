#pragma once
// The record, on the root window, of the spare keys that runs have lent and of their Caps Lock
// let go (lent_keys.h).
//
// A run killed with SIGKILL cannot give its loans back, and its keys would type the lent
// characters for good: a later run would take them for ordinary keys and have fewer spares. So a
// run adds its loans to the record before it changes the map, drops them once it has given them
// back, and before it reads the map empties the keys of runs that have gone. A run that unlocks
// Caps Lock records that the same way, and the next run locks it again if a gone run left it
// unlocked. Each run is known by
// a token window that the server destroys when the run's connection closes, however the run ends:
// a process id could name another process by then, or one on another machine.
//
// Loans are added with an append, which the server makes whole; entries are removed, and the keys
// of gone runs emptied, with the server grabbed, so that two runs never lose each other's entries.

#include <X11/Xlib.h>

#include <span>

#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/key_plan.h"

namespace kiv::platform::x11 {

class LoanRecord {
public:
    explicit LoanRecord(const DisplayConnection& display);
    LoanRecord(const LoanRecord&) = delete;
    LoanRecord& operator=(const LoanRecord&) = delete;
    ~LoanRecord();

    // Empties the keys that runs now gone lent and that still type only what was lent them (a
    // key remapped since is the user's), locks Caps Lock again where such a run let it go and it
    // is still unlocked, and drops those runs' entries. One property read when nothing is
    // recorded; blocks other clients for a few round trips when something is.
    void reclaimDeadLoans();
    // Adds the loans of `lends` (lend steps; NoSymbol lends nothing) to the record. Sent ahead of
    // the map change that makes them, so the server has recorded them before it makes it.
    void recordLends(std::span<const KeyStep> lends);
    // Drops this run's loans, once its keys are empty again.
    void forgetLends();
    // Records that this run unlocks Caps Lock; sent ahead of the unlock.
    void recordCapsLockRelease();
    // Drops that entry, once Caps Lock is locked again.
    void forgetCapsLockRelease();

private:
    // Rewrites the record without this run's loans, or without its Caps Lock entry.
    enum class Entries { loans, capsLockRelease };
    void forgetOwn(Entries entries);
    // This run's token, made the first time it lends.
    Window token();

    const DisplayConnection& display_;
    Window token_ = None;
};

}  // namespace kiv::platform::x11
