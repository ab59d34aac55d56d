// The record of the spare keys runs have lent and of their Caps Lock let go: its items on the root
// window, which of a gone run's keys the next run empties, and when it locks Caps Lock again.

// gtest ahead of lent_keys.h: X's headers define None, a name gtest uses.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "KivMacHelper/platform/x11/lent_keys.h"

namespace kiv::platform::x11 {

std::ostream& operator<<(std::ostream& out, const LentKey& loan) {
    return out << "{lender 0x" << std::hex << loan.lender << ", key " << std::dec
               << int{loan.keycode} << ", keysym 0x" << std::hex << loan.keysym << std::dec << "}";
}

namespace {

constexpr XID gone = 0x400001;
constexpr XID otherGone = 0x600001;
constexpr XID alive = 0x800001;

constexpr KeySym sun = 0x10065e5;     // 日
constexpr KeySym book = 0x1006587;    // 文
constexpr KeySym thumbs = 0x101f44d;  // 👍
constexpr KeySym letterA = 0x61;
constexpr KeySym capsLock = 0xffe5;

// Key codes 8 to 15, four keysyms each, as the server hands out a lent key: its keysym repeated
// at every level of a single group. Key 8 is a letter, 9 is empty, 10 to 13 are lent, 14 has a
// lent keysym beside a keysym of the user's at its third level, 15 is lent.
KeyTable testTable() {
    const std::vector<std::vector<KeySym>> keys = {
        {letterA, 0x41},
        {},
        {sun, sun, sun, sun},
        {book, book, book, book},
        {thumbs, thumbs, thumbs, thumbs},
        {sun, sun, sun, sun},
        {sun, sun, 0xe6},
        {book, book},
    };
    KeyTable table{8, 4, {}};
    for (const auto& key : keys) {
        for (std::size_t level = 0; level < 4; ++level) {
            table.syms.push_back(level < key.size() ? key[level] : NoSymbol);
        }
    }
    return table;
}

TEST(LentKeys, RecordRoundTripsThroughThePropertysItems) {
    const std::vector<LentKey> loans = {{gone, 10, sun}, {gone, 255, thumbs}, {alive, 8, book}};
    const std::vector<unsigned long> items = encodeLentKeys(loans);
    EXPECT_EQ(items,
              (std::vector<unsigned long>{gone, 10, sun, gone, 255, thumbs, alive, 8, book}));
    EXPECT_EQ(decodeLendingRecord(items), (LendingRecord{loans, {}}));
    EXPECT_EQ(decodeLendingRecord({}), LendingRecord{});
}

TEST(LentKeys, CapsLockEntriesRoundTripAmongTheLoans) {
    EXPECT_EQ(encodeCapsLockRelease(gone), (std::vector<unsigned long>{gone, 0, capsLock}));
    const LendingRecord record{{{alive, 10, sun}}, {gone, alive}};
    const std::vector<unsigned long> items = encodeLendingRecord(record);
    EXPECT_EQ(items,
              (std::vector<unsigned long>{alive, 10, sun, gone, 0, capsLock, alive, 0, capsLock}));
    EXPECT_EQ(decodeLendingRecord(items), record);
    // As the appends of two runs leave them: a release first, then loans, then another release.
    const std::vector<unsigned long> appended = {gone,  0,  capsLock, gone,  12, book,
                                                 alive, 10, sun,      alive, 0,  capsLock};
    EXPECT_EQ(decodeLendingRecord(appended),
              (LendingRecord{{{gone, 12, book}, {alive, 10, sun}}, {gone, alive}}));
    // Only key code 0 marks the entry: Caps Lock's keysym lent a key is a loan like any other.
    EXPECT_EQ(decodeLendingRecord(std::vector<unsigned long>{gone, 10, capsLock}),
              (LendingRecord{{{gone, 10, capsLock}}, {}}));
}

TEST(LentKeys, ItemsThatAreNoRecordNameNoKey) {
    const std::vector<std::pair<std::string, std::vector<unsigned long>>> cases = {
        {"not in threes", {gone, 10, sun, gone}},
        {"a key code below the protocol's", {gone, 7, sun}},
        {"a key code above it", {gone, 256, sun}},
        {"no lender", {None, 10, sun}},
        {"a loan of nothing", {gone, 10, NoSymbol}},
        {"one bad loan among good ones", {gone, 10, sun, gone, 300, book}},
        {"key code 0 with another keysym than Caps Lock's", {gone, 0, sun}},
        {"key code 0 with no keysym", {gone, 0, NoSymbol}},
        {"a Caps Lock entry with no run", {None, 0, capsLock}},
    };
    for (const auto& [label, items] : cases) {
        EXPECT_EQ(decodeLendingRecord(items), std::nullopt) << label;
    }
}

TEST(LentKeys, KeyTableRowsStopAtTheTablesEnds) {
    const KeyTable table = testTable();
    EXPECT_EQ(std::vector<KeySym>(table.row(8).begin(), table.row(8).end()),
              (std::vector<KeySym>{letterA, 0x41, NoSymbol, NoSymbol}));
    EXPECT_EQ(table.row(15).size(), 4U);
    EXPECT_TRUE(table.row(7).empty());
    EXPECT_TRUE(table.row(16).empty());
    EXPECT_TRUE(KeyTable{}.row(8).empty());
}

TEST(LentKeys, AGoneRunsKeysAreEmptiedOnlyWhereTheyStillTypeWhatItLent) {
    struct Case {
        std::string label;
        std::vector<LentKey> record;
        std::set<XID> live;
        Reclaim reclaim;
    };
    const std::vector<Case> cases = {
        {"nothing recorded", {}, {}, {}},
        {"a gone run's key", {{gone, 10, sun}}, {}, {{10}, {}}},
        {"a live run's key", {{alive, 10, sun}}, {alive}, {{}, {{alive, 10, sun}}}},
        {"remapped by the user since", {{gone, 10, book}}, {}, {{}, {}}},
        {"emptied already", {{gone, 9, sun}}, {}, {{}, {}}},
        {"an ordinary key now", {{gone, 8, letterA}}, {}, {{}, {}}},
        {"given another keysym beside the lent one", {{gone, 14, sun}}, {}, {{}, {}}},
        // Recorded before the map change, which never came.
        {"killed before it lent", {{gone, 9, thumbs}}, {}, {{}, {}}},
        {"lent again to another character", {{gone, 10, book}, {gone, 10, sun}}, {}, {{10}, {}}},
        {"outside the map", {{gone, 200, sun}}, {}, {{}, {}}},
        {"several runs, gone and live",
         {{gone, 13, sun}, {alive, 11, book}, {otherGone, 10, sun}, {gone, 12, thumbs}},
         {alive},
         {{10, 12, 13}, {{alive, 11, book}}}},
        // The live run gives it back itself, and may be typing with it now.
        {"lent by a live run as well",
         {{gone, 10, sun}, {alive, 10, sun}},
         {alive},
         {{}, {{alive, 10, sun}}}},
        {"both levels only, as the map shows on a server without XKB",
         {{gone, 15, book}},
         {},
         {{15}, {}}},
    };
    const KeyTable table = testTable();
    for (const Case& c : cases) {
        const Reclaim reclaim = planReclaim(c.record, c.live, table);
        EXPECT_EQ(reclaim.emptied, c.reclaim.emptied) << c.label;
        EXPECT_EQ(reclaim.kept, c.reclaim.kept) << c.label;
    }
}

TEST(LentKeys, AGoneRunsCapsLockIsLockedAgainOnlyWhereNobodyElseHasIt) {
    struct Case {
        std::string label;
        std::vector<XID> releasedBy;
        std::set<XID> live;
        bool locked;
        CapsLockReclaim reclaim;
    };
    const std::vector<Case> cases = {
        {"nothing recorded", {}, {}, false, {}},
        {"a gone run left it unlocked", {gone}, {}, false, {true, {}}},
        // The user pressed it since, or the run was killed before it unlocked.
        {"locked again since", {gone}, {}, true, {false, {}}},
        {"a live run has it let go", {alive}, {alive}, false, {false, {alive}}},
        // The live run locks it when it ends, and a lock now would reach its keys.
        {"a gone run and a live one", {gone, alive}, {alive}, false, {false, {alive}}},
        {"two gone runs", {gone, otherGone}, {}, false, {true, {}}},
        {"a live run's entry, locked", {alive}, {alive}, true, {false, {alive}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(planCapsLockReclaim(c.releasedBy, c.live, c.locked), c.reclaim) << c.label;
    }
}

}  // namespace
}  // namespace kiv::platform::x11
