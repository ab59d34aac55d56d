// What posting a keyboard event does to the X keyboard: the keys pressed and released, the
// modifiers around them and the spare keys lent, or nothing when the keyboard cannot play it.

// gtest ahead of key_plan.h: X's headers define None, a name gtest uses.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/platform/x11/key_plan.h"

namespace kiv::platform::x11 {

// Lets gtest print a readable plan when a comparison fails. It stands outside the unnamed
// namespace so that argument-dependent lookup from gtest's own code can find it. A KeyCode is an
// unsigned char, so int{} is needed to print 20 as a number and not as a character.
std::ostream& operator<<(std::ostream& out, const KeyStep& step) {
    switch (step.action) {
        case KeyStep::Action::press:
            return out << "press " << int{step.keycode};
        case KeyStep::Action::release:
            return out << "release " << int{step.keycode};
        case KeyStep::Action::lend:
            // std::hex stays set on the stream, so std::dec has to restore it; otherwise key codes
            // of later steps would print in hexadecimal.
            return out << "lend " << int{step.keycode} << " to 0x" << std::hex << step.keysym
                       << std::dec;
        case KeyStep::Action::reclaim:
            return out << "reclaim";
        case KeyStep::Action::acknowledge:
            return out << "acknowledge";
    }
    // Reached just for a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new action is left out.
    return out;
}

namespace {

// Key codes of the test keyboard.
constexpr KeyCode shiftKey = 8;
// A key code is the row's index in testLayout plus 8, the first code handed to fromTable: the row
// with XK_a has index 3, so aKey is 11. Inserting a row there shifts the codes of the rows after
// it, here and in spareKeys.
constexpr KeyCode controlKey = 9;
constexpr KeyCode altKey = 10;
constexpr KeyCode aKey = 11;
constexpr KeyCode vKey = 12;
constexpr KeyCode backspaceKey = 13;
constexpr KeyCode homeKey = 14;
constexpr KeyCode deleteKey = 15;
constexpr KeyCode leftKey = 16;
constexpr KeyCode rightKey = 17;
constexpr KeyCode returnKey = 18;
constexpr KeyCode tabKey = 19;
constexpr KeyCode oneKey = 21;
constexpr KeyCode exclamKey = 23;
// In ascending order, the order in which the expected plans lend them. Code 24 is missing because
// its row holds XK_ae at the third level.
const std::vector<KeyCode> spareKeys = {20, 22, 25};

// Keysyms of characters the test keyboard has no key for.
constexpr KeySym cyrillicZhe = 0x1000436;     // ж
// X forms the keysym of a Unicode character as 0x1000000 plus its code point, so U+0437 becomes
// 0x1000437. The lends expected below use the same form.
constexpr KeySym cyrillicZe = 0x1000437;      // з
constexpr KeySym cyrillicI = 0x1000438;       // и
constexpr KeySym cyrillicShortI = 0x1000439;  // й

// Four keysyms a key, as the server hands them out; `without` leaves those keysyms out.
KeyLayout testLayout(const std::vector<KeySym>& without = {}) {
    // One row per key code from 8 upwards, so the order of the rows matters. Rows list just the
    // levels they use; the loop below pads them.
    const std::vector<std::vector<KeySym>> keys = {
        {XK_Shift_L},
        {XK_Control_L},
        {XK_Alt_L},
        {XK_a, XK_A},
        {XK_v, XK_V},
        {XK_BackSpace},
        {XK_Home},
        {XK_Delete},
        {XK_Left},
        {XK_Right},
        {XK_Return},
        {XK_Tab},
        {},  // spare
        {XK_1, XK_exclam},
        {},  // spare
        {XK_exclam},
        {NoSymbol, NoSymbol, XK_ae},
        {},  // spare
    };
    // The table is flat, key after key: 18 rows of 4 levels make 72 entries, and the keysym of row
    // r at level n is at r * 4 + n.
    std::vector<KeySym> table;
    for (const auto& key : keys) {
        for (std::size_t level = 0; level < 4; ++level) {
            const KeySym keysym = level < key.size() ? key[level] : NoSymbol;
            // A dropped keysym becomes NoSymbol in place, so the other keys keep their codes.
            // Dropping XK_Shift_L leaves key 8 with no keysym, just like the rows marked spare.
            const bool dropped = std::find(without.begin(), without.end(), keysym) != without.end();
            table.push_back(dropped ? NoSymbol : keysym);
        }
    }
    return KeyLayout::fromTable(8, 4, table);
}

// Takes the layout by value, so clearing the spares does not touch the caller's copy.
KeyLayout withoutSpares(KeyLayout layout) {
    layout.spares.clear();
    return layout;
}

KeyStep press(KeyCode keycode) {
    return pressStep(keycode);
}
KeyStep release(KeyCode keycode) {
    return releaseStep(keycode);
}

TEST(KeyLayout, TakesTheLowestLevelOfTheFirstTwoAndLeavesEmptyKeysSpare) {
    const KeyLayout layout = testLayout();
    const std::vector<std::pair<KeySym, std::optional<KeyStroke>>> cases = {
        {XK_a, KeyStroke{aKey, 0}},
        {XK_A, KeyStroke{aKey, ShiftMask}},
        {XK_1, KeyStroke{oneKey, 0}},
        // On a later key without Shift rather than on an earlier one with it.
        {XK_exclam, KeyStroke{exclamKey, 0}},
        // Only at the third level, which is never pressed.
        {XK_ae, std::nullopt},
        {cyrillicZhe, std::nullopt},
    };
    for (const auto& [keysym, stroke] : cases) {
        EXPECT_EQ(layout.strokeFor(keysym), stroke) << std::hex << keysym;
    }
    // The key with a keysym at its third level only is not empty.
    EXPECT_EQ(layout.spares, spareKeys);
}

// A German group as XKB reads it: letters at their plain and Shift levels, `@` and `{` on the third
// level (AltGr), a level for Shift and AltGr, and one behind a modifier no key holds.
constexpr KeyCode deShift = 50;
constexpr KeyCode deAltGr = 92;
constexpr KeyCode deQ = 24;
constexpr KeyCode de7 = 16;
constexpr KeyCode deV = 55;
constexpr KeyCode deControl = 37;
constexpr KeySym omega = 0x10003a9;  // Ω
const std::vector<KeyLevel> germanLevels = {
    {deShift, XK_Shift_L, 0},
    {deAltGr, XK_ISO_Level3_Shift, 0},
    {deControl, XK_Control_L, 0},
    {deQ, XK_q, 0},
    {deQ, XK_Q, ShiftMask},
    {deQ, XK_at, Mod5Mask},
    {deQ, omega, ShiftMask | Mod5Mask},
    {de7, XK_7, 0},
    {de7, XK_slash, ShiftMask},
    {de7, XK_braceleft, Mod5Mask},
    // `@` again, with more modifiers: the level with fewer is the one typed.
    {de7, XK_at, ShiftMask | Mod5Mask},
    // Reached only with Mod3, which no key of this group holds.
    {deV, XK_v, 0},
    {deV, XK_ssharp, Mod3Mask},
};
KeyLayout germanLayout() {
    return KeyLayout::fromLevels(germanLevels, {{ShiftMask, deShift}, {Mod5Mask, deAltGr}}, {8, 9});
}

TEST(KeyLayout, FromLevelsTakesTheFewestModifiersAndLeavesLevelsNoKeyReaches) {
    const KeyLayout layout = germanLayout();
    const std::vector<std::pair<KeySym, std::optional<KeyStroke>>> cases = {
        {XK_q, KeyStroke{deQ, 0}},
        {XK_Q, KeyStroke{deQ, ShiftMask}},
        {XK_at, KeyStroke{deQ, Mod5Mask}},
        {XK_braceleft, KeyStroke{de7, Mod5Mask}},
        {omega, KeyStroke{deQ, ShiftMask | Mod5Mask}},
        {XK_ssharp, std::nullopt},
    };
    for (const auto& [keysym, stroke] : cases) {
        EXPECT_EQ(layout.strokeFor(keysym), stroke) << std::hex << keysym;
    }
    // The order the levels come in chooses nothing.
    std::vector<KeyLevel> reversed(germanLevels.rbegin(), germanLevels.rend());
    EXPECT_EQ(KeyLayout::fromLevels(reversed, layout.modifierKeys, layout.spares).keys,
              layout.keys);
}

TEST(KeyPlan, ALevelIsTypedWithItsModifiersHeldLowestBitFirst) {
    struct Case {
        std::string label;
        std::u16string text;
        KeyPlan plan;
    };
    const std::vector<Case> cases = {
        {"third level", u"@", {press(deAltGr), press(deQ), release(deQ), release(deAltGr)}},
        {"Shift and the third level",
         u"Ω",
         {press(deShift), press(deAltGr), press(deQ), release(deQ), release(deAltGr),
          release(deShift)}},
        {"plain, Shift, third",
         u"q/{",
         {press(deQ), release(deQ), press(deShift), press(de7), release(de7), release(deShift),
          press(deAltGr), press(de7), release(de7), release(deAltGr)}},
        {"a level behind a modifier no key holds takes a spare",
         u"ß",
         {lendStep(8, XK_ssharp), acknowledgeStep(), press(8), release(8)}},
    };
    const KeyLayout layout = germanLayout();
    for (const Case& c : cases) {
        EXPECT_EQ(planText(layout, {}, c.text), c.plan) << c.label;
    }
}

// The shortcut's key is looked up by keysym in the group in use: one the group has only at a level
// of its own, or not at all, is lent a spare first.
TEST(KeyPlan, AShortcutKeyTheGroupLacksIsLentASpare) {
    KeyLayout cyrillic = germanLayout();
    cyrillic.keys.erase(XK_v);
    const KeyLayout shifted = KeyLayout::fromLevels(
        {{{deControl, XK_Control_L, 0}, {deV, XK_v, ShiftMask}, {deShift, XK_Shift_L, 0}}},
        {{ShiftMask, deShift}}, {8, 9});
    const KeyPlan lentPress = {lendStep(8, XK_v), acknowledgeStep(), press(deControl), press(8),
                               release(deControl)};
    EXPECT_EQ(planKey(cyrillic, {}, keyV, true, flagCommand, false), lentPress);
    EXPECT_EQ(planKey(shifted, {}, keyV, true, flagCommand, false), lentPress);
    // The release finds the key lent by the press.
    const SpareLoans lent{{{XK_v, 8}}, 1, 1};
    EXPECT_EQ(planKey(cyrillic, lent, keyV, false, flagCommand, false),
              (KeyPlan{press(deControl), release(8), release(deControl)}));
    // On a group with a plain `v`, its own key.
    EXPECT_EQ(planKey(germanLayout(), {}, keyV, true, flagCommand, false),
              (KeyPlan{press(deControl), press(deV), release(deControl)}));
}

TEST(KeyPlan, TextTypesEachCharacterOnItsKeyOrOnALentSpare) {
    struct Case {
        std::string label;
        std::u16string text;
        SpareLoans loans;
        KeyPlan plan;
    };
    const SpareLoans none;
    const SpareLoans zheLent{{{cyrillicZhe, 22}}, 2, 2};
    const std::vector<Case> cases = {
        {"nothing", u"", none, {}},
        {"plain letter", u"a", none, {press(aKey), release(aKey)}},
        {"Shift for the second level",
         u"Aa",
         none,
         {press(shiftKey), press(aKey), release(aKey), release(shiftKey), press(aKey),
          release(aKey)}},
        {"line break and tab are keys",
         u"\n\r\t",
         none,
         {press(returnKey), release(returnKey), press(returnKey), release(returnKey), press(tabKey),
          release(tabKey)}},
        {"no key: a spare is lent",
         u"ж",
         none,
         {lendStep(20, cyrillicZhe), acknowledgeStep(), press(20), release(20)}},
        {"a spare lent once serves every time",
         u"жaж",
         none,
         {lendStep(20, cyrillicZhe), acknowledgeStep(), press(20), release(20), press(aKey),
          release(aKey), press(20), release(20)}},
        {"a spare lent before serves again", u"ж", zheLent, {press(22), release(22)}},
        {"a surrogate pair is one character",
         u"\U0001F44D",
         none,
         {lendStep(20, 0x101F44D), acknowledgeStep(), press(20), release(20)}},
        {"a lone surrogate types the replacement character",
         std::u16string{u'\xD83D'},
         none,
         {lendStep(20, 0x100FFFD), acknowledgeStep(), press(20), release(20)}},
        {"every spare lent: the first is lent again after a reclaim",
         u"жзий",
         none,
         {lendStep(20, cyrillicZhe), lendStep(22, cyrillicZe), lendStep(25, cyrillicI),
          acknowledgeStep(), press(20), release(20), press(22), release(22), press(25), release(25),
          reclaimStep(), lendStep(20, cyrillicShortI), acknowledgeStep(), press(20), release(20)}},
        {"the code points of one character in one batch",
         u"👍🏽",
         none,
         {lendStep(20, 0x101F44D), lendStep(22, 0x101F3FD), acknowledgeStep(), press(20),
          release(20), press(22), release(22)}},
        {"spares all lent before this text",
         u"й",
         SpareLoans{{{cyrillicZhe, 20}, {cyrillicZe, 22}, {cyrillicI, 25}}, 3, 3},
         {reclaimStep(), lendStep(20, cyrillicShortI), acknowledgeStep(), press(20), release(20)}},
    };
    const KeyLayout layout = testLayout();
    for (const Case& c : cases) {
        EXPECT_EQ(planText(layout, c.loans, c.text), c.plan) << c.label;
    }
}

// The text the run types later is lent spares in the same batch as the character that needs one,
// so that the application takes in one new map for them all; it is typed by later plans.
TEST(KeyPlan, ALoanLendsTheFreeSparesToTheCharactersAhead) {
    struct Case {
        std::string label;
        std::u16string text;
        std::u16string ahead;
        SpareLoans loans;
        KeyPlan plan;
    };
    const SpareLoans none;
    const SpareLoans zheLent{{{cyrillicZhe, 20}}, 1, 1};
    const SpareLoans allLent{{{cyrillicZhe, 20}, {cyrillicZe, 22}, {cyrillicI, 25}}, 3, 3};
    const std::vector<Case> cases = {
        {"one batch, one acknowledgement",
         u"ж",
         u"aз",
         none,
         {lendStep(20, cyrillicZhe), lendStep(22, cyrillicZe), acknowledgeStep(), press(20),
          release(20)}},
        {"a key of its own or a spare lent before needs no loan",
         u"з",
         u"жa!и",
         zheLent,
         {lendStep(22, cyrillicZe), lendStep(25, cyrillicI), acknowledgeStep(), press(22),
          release(22)}},
        {"a character ahead many times is lent once",
         u"ж",
         u"ззжз",
         none,
         {lendStep(20, cyrillicZhe), lendStep(22, cyrillicZe), acknowledgeStep(), press(20),
          release(20)}},
        {"no more than the spares left",
         u"ж",
         u"зий",
         none,
         {lendStep(20, cyrillicZhe), lendStep(22, cyrillicZe), lendStep(25, cyrillicI),
          acknowledgeStep(), press(20), release(20)}},
        {"after a reclaim, every spare is free again",
         u"й",
         u"жaзи",
         allLent,
         {reclaimStep(), lendStep(20, cyrillicShortI), lendStep(22, cyrillicZhe),
          lendStep(25, cyrillicZe), acknowledgeStep(), press(20), release(20)}},
        {"a character with a key lends nothing ahead",
         u"a",
         u"ж",
         none,
         {press(aKey), release(aKey)}},
        {"what is lent already is typed without a loan",
         u"ж",
         u"з",
         zheLent,
         {press(20), release(20)}},
    };
    const KeyLayout layout = testLayout();
    for (const Case& c : cases) {
        EXPECT_EQ(planText(layout, c.loans, c.text, c.ahead), c.plan) << c.label;
    }
}

TEST(KeyPlan, TheTextTypedLaterIsTypedWithTheSparesLentAhead) {
    // Typed character by character as a run posts it, the text needs one batch until the spares
    // run out.
    const KeyLayout layout = testLayout();
    const std::u16string text = u"жaзжий";
    SpareLoans loans;
    KeyPlan typed;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto plan = planText(layout, loans, text.substr(index, 1), text.substr(index + 1));
        ASSERT_TRUE(plan.has_value()) << index;
        for (const KeyStep& step : *plan) {
            recordStep(loans, step);
        }
        typed.insert(typed.end(), plan->begin(), plan->end());
    }
    EXPECT_EQ(
        typed,
        (KeyPlan{lendStep(20, cyrillicZhe), lendStep(22, cyrillicZe), lendStep(25, cyrillicI),
                 acknowledgeStep(), press(20), release(20), press(aKey), release(aKey), press(22),
                 release(22), press(20), release(20), press(25), release(25), reclaimStep(),
                 lendStep(20, cyrillicShortI), acknowledgeStep(), press(20), release(20)}));
}

TEST(KeyPlan, TextWithACharacterTheKeyboardCannotTypeIsRefusedWhole) {
    struct Case {
        std::string label;
        KeyLayout layout;
        std::u16string typeable;
        std::u16string refused;
    };
    const std::vector<Case> cases = {
        {"no key and no spare", withoutSpares(testLayout()), u"a!\n", u"aж"},
        {"only at the third level, and no spare", withoutSpares(testLayout()), u"a", u"aæ"},
        {"the second level without a Shift key", testLayout({XK_Shift_L}), u"a1", u"aA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(planText(c.layout, {}, c.typeable).has_value());
        EXPECT_EQ(planText(c.layout, {}, c.refused), std::nullopt);
        // What comes later only shapes the loans: it refuses nothing typed now.
        EXPECT_TRUE(planText(c.layout, {}, c.typeable, c.refused).has_value());
    }
}

TEST(KeyPlan, RecordingTheStepsLeavesTheLoansThePlanCountedOn) {
    const KeyLayout layout = testLayout();
    SpareLoans loans;
    const auto plan = planText(layout, loans, u"жзий");
    ASSERT_TRUE(plan.has_value());
    // planText is given the loans but the test changes them here, by replaying the finished plan
    // one step at a time.
    for (const KeyStep& step : *plan) {
        recordStep(loans, step);
    }
    // Lent again from the first, yet all three were lent at some point and are emptied at the end.
    EXPECT_EQ(loans, (SpareLoans{{{cyrillicShortI, 20}}, 1, 3}));
    // What was reclaimed is lent anew, what is still lent is not.
    EXPECT_EQ(planText(layout, loans, u"й"), (KeyPlan{press(20), release(20)}));
    // One spare is in use after the reclaim, so the next lend takes 22, although this character
    // was on 20 before.
    EXPECT_EQ(planText(layout, loans, u"ж"),
              (KeyPlan{lendStep(22, cyrillicZhe), acknowledgeStep(), press(22), release(22)}));
}

TEST(KeyPlan, KeysGoDownOrUpInsideTheirModifiers) {
    struct Case {
        std::string label;
        VirtualKey key;
        bool down;
        EventFlags flags;
        bool terminal;
        std::optional<KeyPlan> plan;
    };
    const std::vector<Case> cases = {
        {"backspace down", keyBackspace, true, 0, false, KeyPlan{press(backspaceKey)}},
        {"backspace up", keyBackspace, false, 0, false, KeyPlan{release(backspaceKey)}},
        {"forward delete", keyForwardDelete, true, 0, false, KeyPlan{press(deleteKey)}},
        {"Command is Control", keyV, true, flagCommand, false,
         KeyPlan{press(controlKey), press(vKey), release(controlKey)}},
        {"Control", keyForwardDelete, true, flagControl, false,
         KeyPlan{press(controlKey), press(deleteKey), release(controlKey)}},
        {"a terminal pastes with Shift as well", keyV, false, flagCommand, true,
         KeyPlan{press(controlKey), press(shiftKey), release(vKey), release(shiftKey),
                 release(controlKey)}},
        {"Shift in a terminal is only added to the paste shortcut", keyLeftArrow, true, 0, true,
         KeyPlan{press(leftKey)}},
        {"Shift", keyLeftArrow, true, flagShift, false,
         KeyPlan{press(shiftKey), press(leftKey), release(shiftKey)}},
        {"Shift and Command: Control first, released last", keyHome, true, flagShift | flagCommand,
         false,
         KeyPlan{press(controlKey), press(shiftKey), press(homeKey), release(shiftKey),
                 release(controlKey)}},
        {"Option is Alt", keyRightArrow, true, flagOption, false,
         KeyPlan{press(altKey), press(rightKey), release(altKey)}},
        {"Command's own press sends nothing", keyCommand, true, flagCommand, false, KeyPlan{}},
        {"Command's own release sends nothing", keyCommand, false, 0, false, KeyPlan{}},
        {"a key with no X counterpart", 42, true, 0, false, std::nullopt},
    };
    const KeyLayout layout = testLayout();
    for (const Case& c : cases) {
        EXPECT_EQ(planKey(layout, {}, c.key, c.down, c.flags, c.terminal), c.plan) << c.label;
    }
}

TEST(KeyPlan, AKeyOrModifierMissingFromTheKeyboardIsRefused) {
    struct Case {
        std::string label;
        KeySym missing;
        VirtualKey key;
        EventFlags flags;
        bool terminal;
    };
    const std::vector<Case> cases = {
        {"the key", XK_Home, keyHome, 0, false},
        {"Control for Command", XK_Control_L, keyV, flagCommand, false},
        {"Shift for the terminal's paste", XK_Shift_L, keyV, flagCommand, true},
        {"Alt for Option", XK_Alt_L, keyLeftArrow, flagOption, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(planKey(testLayout(), {}, c.key, true, c.flags, c.terminal).has_value());
        EXPECT_EQ(
            planKey(withoutSpares(testLayout({c.missing})), {}, c.key, true, c.flags, c.terminal),
            std::nullopt);
    }
}

}  // namespace
}  // namespace kiv::platform::x11
