#pragma once
// What runs lend of the X keyboard map, and their Caps Lock let go, as they record it on the root
// window for the runs after them: a run killed before it could give its spare keys back, or lock
// Caps Lock again, leaves that to the next run. Only values here: loan_record.cpp reads and writes
// the record on the server.

#include <X11/X.h>

#include <optional>
#include <set>
#include <span>
#include <vector>

namespace kiv::platform::x11 {

// One spare key lent by one run.
struct LentKey {
    // The lending run's token: a window it made, which the server destroys with its connection,
    // so that a token without its window names a run that has gone.
    XID lender = None;
    KeyCode keycode = 0;
    KeySym keysym = NoSymbol;
    bool operator==(const LentKey&) const = default;
};

// The keyboard map as the server hands it out: `perKeycode` keysyms for each key code from
// `minKeycode` on.
struct KeyTable {
    KeyCode minKeycode = 0;
    int perKeycode = 0;
    std::vector<KeySym> syms;

    // The keysyms of `keycode`; empty outside the table.
    std::span<const KeySym> row(KeyCode keycode) const;
};

// Everything the record holds.
struct LendingRecord {
    std::vector<LentKey> loans;
    // The tokens of runs that unlocked Caps Lock and have not locked it again.
    std::vector<XID> capsLockReleasedBy;
    bool empty() const { return loans.empty() && capsLockReleasedBy.empty(); }
    bool operator==(const LendingRecord&) const = default;
};

// The record as the items of a format-32 property: three for each entry. A loan is its lender,
// key code and keysym; a Caps Lock let go is its run's token, key code 0 (which no key has) and
// XK_Caps_Lock.
std::vector<unsigned long> encodeLentKeys(std::span<const LentKey> loans);
std::vector<unsigned long> encodeCapsLockRelease(XID releasedBy);
std::vector<unsigned long> encodeLendingRecord(const LendingRecord& record);
// Nothing when the items are not such a record (not in threes, a key code no keyboard has, a
// loan of nothing): another program's, which names no key to trust.
std::optional<LendingRecord> decodeLendingRecord(std::span<const unsigned long> items);

// What a run does with the record it finds.
struct Reclaim {
    std::vector<KeyCode> emptied;  // keys set back to NoSymbol, in ascending order
    std::vector<LentKey> kept;     // the record afterwards
    bool operator==(const Reclaim&) const = default;
};

// The loans of lenders not in `liveLenders` are dropped, and their keys emptied where `table`
// shows the key still typing only what was lent it: a key remapped since is the user's now. A key
// that a live lender has lent too is left to that lender.
Reclaim planReclaim(std::span<const LentKey> record, const std::set<XID>& liveLenders,
                    const KeyTable& table);

// What a run does about the runs that let Caps Lock go.
struct CapsLockReclaim {
    bool lock = false;          // lock Caps Lock again
    std::vector<XID> kept;      // the releases still recorded afterwards
    bool operator==(const CapsLockReclaim&) const = default;
};

// Caps Lock is locked again for a gone run that let it go, unless it is locked already (the user
// pressed it since: it stays theirs) or a live run has it let go too (that run locks it when it
// ends). A gone run's entry is dropped either way.
CapsLockReclaim planCapsLockReclaim(std::span<const XID> releasedBy,
                                    const std::set<XID>& liveLenders, bool capsLockLocked);

}  // namespace kiv::platform::x11
