#pragma once
// What runs lend of the X keyboard map, as they record it on the root window for the runs after
// them: a run killed before it could give its spare keys back leaves them to the next run, which
// empties them again. Only values here: loan_record.cpp reads and writes the record on the server.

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

// The record as the items of a format-32 property: three for each loan.
std::vector<unsigned long> encodeLentKeys(std::span<const LentKey> loans);
// Nothing when the items are not such a record (not in threes, a key code no keyboard has, a
// loan of nothing): another program's, which names no key to trust.
std::optional<std::vector<LentKey>> decodeLentKeys(std::span<const unsigned long> items);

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

}  // namespace kiv::platform::x11
