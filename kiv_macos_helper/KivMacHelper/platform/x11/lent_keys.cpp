#include "KivMacHelper/platform/x11/lent_keys.h"

#include <algorithm>

namespace kiv::platform::x11 {
namespace {

// The range of key codes the X protocol allows.
constexpr unsigned long lowestKeycode = 8;
constexpr unsigned long highestKeycode = 255;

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

std::optional<std::vector<LentKey>> decodeLentKeys(std::span<const unsigned long> items) {
    if (items.size() % 3 != 0) {
        return std::nullopt;
    }
    std::vector<LentKey> loans;
    for (std::size_t index = 0; index < items.size(); index += 3) {
        const unsigned long keycode = items[index + 1];
        if (items[index] == None || keycode < lowestKeycode || keycode > highestKeycode ||
            items[index + 2] == NoSymbol) {
            return std::nullopt;
        }
        loans.push_back({items[index], static_cast<KeyCode>(keycode), items[index + 2]});
    }
    return loans;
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

}  // namespace kiv::platform::x11
