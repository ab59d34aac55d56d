// The record of the spare keys runs have lent: its items on the root window, and which of a gone
// run's keys the next run empties.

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
    EXPECT_EQ(decodeLentKeys(items), loans);
    EXPECT_EQ(decodeLentKeys({}), std::vector<LentKey>{});
}

TEST(LentKeys, ItemsThatAreNoRecordNameNoKey) {
    const std::vector<std::pair<std::string, std::vector<unsigned long>>> cases = {
        {"not in threes", {gone, 10, sun, gone}},
        {"a key code below the protocol's", {gone, 7, sun}},
        {"a key code above it", {gone, 256, sun}},
        {"no lender", {None, 10, sun}},
        {"a loan of nothing", {gone, 10, NoSymbol}},
        {"one bad loan among good ones", {gone, 10, sun, gone, 300, book}},
    };
    for (const auto& [label, items] : cases) {
        EXPECT_EQ(decodeLentKeys(items), std::nullopt) << label;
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

}  // namespace
}  // namespace kiv::platform::x11
