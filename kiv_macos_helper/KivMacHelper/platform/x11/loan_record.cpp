#include "KivMacHelper/platform/x11/loan_record.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "KivMacHelper/platform/x11/caps_lock_state.h"
#include "KivMacHelper/platform/x11/keyboard_table.h"
#include "KivMacHelper/platform/x11/lent_keys.h"

namespace kiv::platform::x11 {
namespace {

constexpr const char* recordProperty = "_KIV_MACOS_HELPER_LENT_KEYS";
// On a token window: marks it as a lender's, so that a window of another client that happens to
// get a gone run's id later is not taken for that run.
constexpr const char* lenderProperty = "_KIV_MACOS_HELPER_LENDER";
// Far more than any run lends (three items a loan).
constexpr long longestRecord = 1L << 20;

// The record as the root window holds it.
struct FoundRecord {
    bool present = false;
    // Nothing when the property holds something else than a record.
    std::optional<LendingRecord> entries;
};

FoundRecord readRecord(const DisplayConnection& display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long bytesAfter = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(
        display.get(), display.root(), display.atom(recordProperty), 0, longestRecord, False,
        AnyPropertyType, &type, &format, &count, &bytesAfter, &data);
    const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    if (status != Success || type == None) {
        return {};
    }
    if (type != XA_CARDINAL || format != 32 || bytesAfter != 0) {
        return {true, std::nullopt};
    }
    // Xlib hands format-32 items back as longs, whatever their width on the wire.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    return {true, decodeLendingRecord({items, count})};
}

void writeItems(const DisplayConnection& display, const std::vector<unsigned long>& items,
                int mode) {
    XChangeProperty(display.get(), display.root(), display.atom(recordProperty), XA_CARDINAL, 32,
                    mode, reinterpret_cast<const unsigned char*>(items.data()),
                    static_cast<int>(items.size()));
}

void replaceRecord(const DisplayConnection& display, const LendingRecord& record) {
    if (record.empty()) {
        XDeleteProperty(display.get(), display.root(), display.atom(recordProperty));
        return;
    }
    writeItems(display, encodeLendingRecord(record), PropModeReplace);
}

// Whether `lender`'s window is still there, and a lender's. A window that has gone answers an
// error, which the connection's handler notes.
bool lenderLives(const DisplayConnection& display, XID lender) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long bytesAfter = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display.get(), lender, display.atom(lenderProperty), 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &bytesAfter, &data);
    const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    return status == Success && type != None;
}

}  // namespace

LoanRecord::LoanRecord(const DisplayConnection& display) : display_(display) {}

LoanRecord::~LoanRecord() {
    if (token_ != None) {
        XDestroyWindow(display_.get(), token_);
        XFlush(display_.get());
    }
}

void LoanRecord::reclaimDeadLoans() {
    if (!readRecord(display_).present) {
        return;
    }
    // Read again with nobody else between the read and the write.
    const ServerGrab grab(display_.get());
    const FoundRecord found = readRecord(display_);
    if (!found.present) {
        return;
    }
    if (!found.entries) {
        // It names no key that could be trusted, and an append to it would fail.
        replaceRecord(display_, {});
        return;
    }
    const LendingRecord& record = *found.entries;
    std::set<XID> lenders;
    std::set<XID> live;
    const auto see = [&](XID lender) {
        if (lenders.insert(lender).second && lenderLives(display_, lender)) {
            live.insert(lender);
        }
    };
    for (const LentKey& loan : record.loans) {
        see(loan.lender);
    }
    for (const XID releasedBy : record.capsLockReleasedBy) {
        see(releasedBy);
    }
    if (live.size() == lenders.size()) {
        return;
    }
    LendingRecord kept;
    if (!record.loans.empty()) {
        const Reclaim reclaim = planReclaim(record.loans, live, readKeyTable(display_.get()));
        std::vector<KeyStep> empties;
        for (const KeyCode keycode : reclaim.emptied) {
            empties.push_back(lendStep(keycode, NoSymbol));
        }
        if (!empties.empty()) {
            changeKeys(display_.get(), empties);
        }
        kept.loans = reclaim.kept;
    }
    if (!record.capsLockReleasedBy.empty()) {
        // Without XKB's word on it, taken as locked: a lock the user did not ask for is worse
        // than one left off.
        const CapsLockReclaim reclaim = planCapsLockReclaim(
            record.capsLockReleasedBy, live, capsLockLocked(display_.get()).value_or(true));
        if (reclaim.lock) {
            setCapsLock(display_.get(), true);
        }
        kept.capsLockReleasedBy = reclaim.kept;
    }
    replaceRecord(display_, kept);
}

void LoanRecord::recordLends(std::span<const KeyStep> lends) {
    std::vector<LentKey> loans;
    for (const KeyStep& lend : lends) {
        if (lend.keysym != NoSymbol) {
            loans.push_back({token(), lend.keycode, lend.keysym});
        }
    }
    if (!loans.empty()) {
        writeItems(display_, encodeLentKeys(loans), PropModeAppend);
    }
}

void LoanRecord::forgetLends() {
    forgetOwn(Entries::loans);
}

void LoanRecord::recordCapsLockRelease() {
    writeItems(display_, encodeCapsLockRelease(token()), PropModeAppend);
}

void LoanRecord::forgetCapsLockRelease() {
    forgetOwn(Entries::capsLockRelease);
}

void LoanRecord::forgetOwn(Entries entries) {
    if (token_ == None) {
        return;
    }
    const ServerGrab grab(display_.get());
    const FoundRecord found = readRecord(display_);
    if (!found.entries) {
        return;
    }
    LendingRecord record = *found.entries;
    if (entries == Entries::loans) {
        std::erase_if(record.loans, [this](const LentKey& loan) { return loan.lender == token_; });
    } else {
        std::erase(record.capsLockReleasedBy, token_);
    }
    if (record != *found.entries) {
        replaceRecord(display_, record);
    }
}

Window LoanRecord::token() {
    if (token_ == None) {
        // Never mapped: no window manager takes it on, and nothing shows.
        XSetWindowAttributes attributes{};
        token_ = XCreateWindow(display_.get(), display_.root(), -1, -1, 1, 1, 0, 0, InputOnly,
                               CopyFromParent, 0, &attributes);
        // The process id only helps a person reading the map's record; nothing trusts it.
        const unsigned long process = static_cast<unsigned long>(::getpid());
        XChangeProperty(display_.get(), token_, display_.atom(lenderProperty), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&process), 1);
    }
    return token_;
}

}  // namespace kiv::platform::x11
