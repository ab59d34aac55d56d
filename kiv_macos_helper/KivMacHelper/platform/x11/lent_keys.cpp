#include "KivMacHelper/platform/x11/lent_keys.h"

#include <X11/keysym.h>

#include <algorithm>

namespace kiv::platform::x11 {
namespace {

// The range of key codes the X protocol allows.
constexpr unsigned long lowestKeycode = 8;
constexpr unsigned long highestKeycode = 255;
// The key code of an entry that records Caps Lock let go.
constexpr unsigned long capsLockEntryKeycode = 0;

// Whether the key types `keysym` and nothing else: the server repeats a lent keysym across the
// levels of its own map, and leaves the others empty.
bool typesOnly(std::span<const KeySym> row, KeySym keysym) {
    return std::find(row.begin(), row.end(), keysym) != row.end() &&
           std::all_of(row.begin(), row.end(),
                       [keysym](KeySym sym) { return sym == keysym || sym == NoSymbol; });
}

}  // namespace

std::span<const KeySym> KeyTable::row(KeyCode keycode) const {
    if (perKeycode <= 0 || keycode < minKeycode) {
        return {};
    }
    const auto width = static_cast<std::size_t>(perKeycode);
    const auto start = static_cast<std::size_t>(keycode - minKeycode) * width;
    if (start + width > syms.size()) {
        return {};
    }
    return std::span(syms).subspan(start, width);
}

std::vector<unsigned long> encodeLentKeys(std::span<const LentKey> loans) {
    std::vector<unsigned long> items;
    items.reserve(loans.size() * 3);
    for (const LentKey& loan : loans) {
        items.insert(items.end(), {loan.lender, loan.keycode, loan.keysym});
    }
    return items;
}

std::vector<unsigned long> encodeCapsLockRelease(XID releasedBy) {
    return {releasedBy, capsLockEntryKeycode, XK_Caps_Lock};
}

std::vector<unsigned long> encodeLendingRecord(const LendingRecord& record) {
    std::vector<unsigned long> items = encodeLentKeys(record.loans);
    for (const XID releasedBy : record.capsLockReleasedBy) {
        const std::vector<unsigned long> entry = encodeCapsLockRelease(releasedBy);
        items.insert(items.end(), entry.begin(), entry.end());
    }
    return items;
}

std::optional<LendingRecord> decodeLendingRecord(std::span<const unsigned long> items) {
    if (items.size() % 3 != 0) {
        return std::nullopt;
    }
    LendingRecord record;
    for (std::size_t index = 0; index < items.size(); index += 3) {
        const unsigned long token = items[index];
        const unsigned long keycode = items[index + 1];
        const unsigned long keysym = items[index + 2];
        if (token == None) {
            return std::nullopt;
        }
        if (keycode == capsLockEntryKeycode && keysym == XK_Caps_Lock) {
            record.capsLockReleasedBy.push_back(token);
            continue;
        }
        if (keycode < lowestKeycode || keycode > highestKeycode || keysym == NoSymbol) {
            return std::nullopt;
        }
        record.loans.push_back({token, static_cast<KeyCode>(keycode), keysym});
    }
    return record;
}

Reclaim planReclaim(std::span<const LentKey> record, const std::set<XID>& liveLenders,
                    const KeyTable& table) {
    Reclaim reclaim;
    std::set<KeyCode> liveKeys;
    for (const LentKey& loan : record) {
        if (liveLenders.contains(loan.lender)) {
            reclaim.kept.push_back(loan);
            liveKeys.insert(loan.keycode);
        }
    }
    std::set<KeyCode> emptied;
    for (const LentKey& loan : record) {
        if (!liveLenders.contains(loan.lender) && !liveKeys.contains(loan.keycode) &&
            typesOnly(table.row(loan.keycode), loan.keysym)) {
            emptied.insert(loan.keycode);
        }
    }
    reclaim.emptied.assign(emptied.begin(), emptied.end());
    return reclaim;
}

CapsLockReclaim planCapsLockReclaim(std::span<const XID> releasedBy,
                                    const std::set<XID>& liveLenders, bool capsLockLocked) {
    CapsLockReclaim reclaim;
    bool goneRelease = false;
    for (const XID run : releasedBy) {
        if (liveLenders.contains(run)) {
            reclaim.kept.push_back(run);
        } else {
            goneRelease = true;
        }
    }
    reclaim.lock = goneRelease && reclaim.kept.empty() && !capsLockLocked;
    return reclaim;
}

}  // namespace kiv::platform::x11
