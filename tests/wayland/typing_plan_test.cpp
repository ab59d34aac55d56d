// What the virtual keyboard sends for a text or a key: the ordinary keymap's keys with their
// modifier state, and the characters it lacks placed on spare keys by one new keymap ahead of
// them.

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/platform/wayland/keymap.h"
#include "KivMacHelper/platform/wayland/typing_plan.h"

namespace kiv::platform::wayland {

// Lets googletest print readable steps when a comparison fails. It shows just the field that the
// action uses, so press(30) prints as "press 30". It stands outside the unnamed namespace, beside
// TypingStep, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const TypingStep& step) {
    switch (step.action) {
        case TypingStep::Action::press:
            return out << "press " << step.code;
        case TypingStep::Action::release:
            return out << "release " << step.code;
        case TypingStep::Action::modifiers:
            return out << "modifiers " << step.mask;
        case TypingStep::Action::keymap:
            out << "keymap";
            for (const auto keysym : step.extras) {
                // std::hex stays set on a stream, so std::dec has to follow, or codes printed
                // later would come out in hexadecimal.
                out << " 0x" << std::hex << keysym << std::dec;
            }
            return out;
    }
    return out;
}

namespace {

using Action = TypingStep::Action;

// These helpers leave the fields their action does not use at zero or empty, so an expected step
// is fully determined.
TypingStep press(std::uint32_t code) { return {Action::press, code, 0, {}}; }
TypingStep release(std::uint32_t code) { return {Action::release, code, 0, {}}; }
TypingStep modifiers(std::uint32_t mask) { return {Action::modifiers, 0, mask, {}}; }
TypingStep keymap(std::vector<keysyms::Keysym> extras) {
    return {Action::keymap, 0, 0, std::move(extras)};
}

// A small keymap: a, A (Shift), v, the editing keys, Shift and Control, and two spare keys.
constexpr std::uint32_t aKey = 30, vKey = 47, backspaceKey = 14, shiftKey = 42, controlKey = 29;
constexpr std::uint32_t shiftMask = 1, controlMask = 4;
const std::vector<std::uint32_t> spares = {200, 201};
constexpr keysyms::Keysym eAcute = 0xe9, cjk = 0x1004e2d, grin = 0x101f600, euro = 0x10020ac;

KeymapView smallKeymap() {
    static const std::map<keysyms::Keysym, KeyStroke> strokes = {
        {'a', {aKey, {}}},
        {'A', {aKey, {keysyms::shiftLeft}}},
        {'v', {vKey, {}}},
        {keysyms::backspace, {backspaceKey, {}}},
        {keysyms::shiftLeft, {shiftKey, {}}},
        {keysyms::controlLeft, {controlKey, {}}}};
    return {[](keysyms::Keysym keysym) -> std::optional<KeyStroke> {
                const auto found = strokes.find(keysym);
                return found != strokes.end() ? std::optional(found->second) : std::nullopt;
            },
            spares.size(), [](std::size_t index) { return spares.at(index); },
            [](const std::vector<keysyms::Keysym>& held) {
                std::uint32_t mask = 0;
                for (const auto modifier : held) {
                    mask |= modifier == keysyms::shiftLeft ? shiftMask : controlMask;
                }
                return mask;
            }};
}

TEST(TypingPlan, TextsAreTypedWithTheirKeysAndSparesCarryTheRest) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<keysyms::Keysym> extrasBefore;
        std::vector<TypingStep> steps;
        std::vector<keysyms::Keysym> extrasAfter;
    };
    // In "éaé中", é takes spare 200, a has its own key, the second é reuses 200 and 中 takes 201, so
    // one keymap ahead of the keys serves them all. In "é中😀é" the spares are full at 😀: a second
    // keymap puts it on 200 and drops é, which therefore has to be placed again, on 201.
    const std::vector<Case> cases = {
        {"plain keys", u"a", {}, {press(aKey), release(aKey)}, {}},
        {"Shift held, and its state sent",
         u"A",
         {},
         {press(shiftKey), modifiers(shiftMask), press(aKey), release(aKey), release(shiftKey),
          modifiers(0)},
         {}},
        {"one keymap ahead for every missing character, each placed once",
         u"éaé中",
         {},
         {keymap({eAcute, cjk}), press(200), release(200), press(aKey), release(aKey),
          press(200), release(200), press(201), release(201)},
         {eAcute, cjk}},
        {"characters already on the spares need no new keymap",
         u"中",
         {eAcute, cjk},
         {press(201), release(201)},
         {eAcute, cjk}},
        {"spares with room keep what they carry",
         u"😀é",
         {eAcute},
         {keymap({eAcute, grin}), press(201), release(201), press(200), release(200)},
         {eAcute, grin}},
        {"spares run out: they start over from the character that needs one",
         u"é中😀é",
         {},
         {keymap({eAcute, cjk}), press(200), release(200), press(201), release(201),
          keymap({grin, eAcute}), press(200), release(200), press(201), release(201)},
         {grin, eAcute}},
        {"a character beyond the Basic Multilingual Plane is one keysym",
         u"😀",
         {},
         {keymap({grin}), press(200), release(200)},
         {grin}},
        {"nothing to type", u"", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planText(smallKeymap(), c.extrasBefore, c.text);
        ASSERT_TRUE(plan.has_value());
        // The order of steps counts too: a spare key pressed ahead of its keymap would type
        // whatever it carried before.
        EXPECT_EQ(plan->steps, c.steps);
        // The extras left on the spares are what the next call takes as its starting state, as the
        // cases with a filled extrasBefore do.
        EXPECT_EQ(plan->extras, c.extrasAfter);
    }
}

TEST(TypingPlan, KeysHoldTheirModifiersAndUnknownKeysAreRefused) {
    const KeymapView keymap = smallKeymap();
    // Command is typed as Control. The modifier goes down ahead of the key and comes up within the
    // same plan, although V itself stays pressed, so no modifier is left held between calls.
    EXPECT_EQ(planKey(keymap, keyV, true, flagCommand, false),
              (std::vector<TypingStep>{press(controlKey), modifiers(controlMask), press(vKey),
                                       release(controlKey), modifiers(0)}));
    // A key's release is wrapped in its modifiers as well. They come up in reverse order, and each
    // change is followed by the state that remains: 4, 5, then 4 and 0.
    EXPECT_EQ(planKey(keymap, keyV, false, flagCommand, true),
              (std::vector<TypingStep>{press(controlKey), modifiers(controlMask),
                                       press(shiftKey), modifiers(controlMask | shiftMask),
                                       release(vKey), release(shiftKey), modifiers(controlMask),
                                       release(controlKey), modifiers(0)}));
    // The last argument, which added Shift to the Command chord above, adds nothing to a key
    // without Command.
    EXPECT_EQ(planKey(keymap, keyBackspace, true, 0, true),
              (std::vector<TypingStep>{press(backspaceKey)}));
    // Command alone gives an empty plan, since modifiers are sent along with the key they belong
    // to. That differs from nullopt, which says the key cannot be typed at all.
    EXPECT_EQ(planKey(keymap, keyCommand, true, flagCommand, false), std::vector<TypingStep>{});
    // This keymap has no Home key.
    EXPECT_EQ(planKey(keymap, keyHome, true, 0, false), std::nullopt);
}

// An X client (through Xwayland) receives no key beyond X's 255, evdev's 247: its spares are the
// low ones alone, and what only a higher key types goes on them too.
KeymapView keymapAcrossTheXLimit() {
    static const std::vector<std::uint32_t> acrossSpares = {246, 247, 248, 300};
    KeymapView keymap = smallKeymap();
    keymap.strokeFor = [](keysyms::Keysym keysym) -> std::optional<KeyStroke> {
        if (keysym == euro) {
            return KeyStroke{400, {}};
        }
        return smallKeymap().strokeFor(keysym);
    };
    keymap.spareCount = acrossSpares.size();
    keymap.spareCode = [](std::size_t index) { return acrossSpares.at(index); };
    return keymap;
}

TEST(TypingPlan, AnXClientIsTypedOnlyWithTheKeysItReceives) {
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string ahead;
        std::vector<keysyms::Keysym> extrasBefore;
        std::vector<TypingStep> steps;
    };
    const std::vector<Case> cases = {
        {"the spares within the limit run out sooner",
         u"é中😀",
         u"",
         {},
         {keymap({eAcute, cjk}), press(246), release(246), press(247), release(247),
          keymap({grin}), press(246), release(246)}},
        {"a key beyond the limit is replaced by a spare", u"€a", u"", {},
         {keymap({euro}), press(246), release(246), press(aKey), release(aKey)}},
        {"spares beyond the limit carry nothing it can type",
         u"😀",
         u"",
         {eAcute, cjk, grin},
         {keymap({grin}), press(246), release(246)}},
        {"the keymap readies the text ahead too", u"é", u"a中😀", {},
         {keymap({eAcute, cjk}), press(246), release(246)}},
    };
    const KeymapView received = receivedByXClients(keymapAcrossTheXLimit());
    EXPECT_EQ(received.spareCount, 2U);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planText(received, c.extrasBefore, c.text, c.ahead);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->steps, c.steps);
    }
    EXPECT_FALSE(differsForXClients(planText(received, {eAcute, cjk}, u"中a")->steps));
    // Planned for every client, the same texts use what an X client does not receive.
    const KeymapView whole = keymapAcrossTheXLimit();
    EXPECT_TRUE(differsForXClients(planText(whole, {}, u"€")->steps));
    EXPECT_TRUE(differsForXClients(planText(whole, {eAcute, cjk}, u"😀")->steps));
    EXPECT_TRUE(differsForXClients(planText(whole, {}, u"é")->steps));
    EXPECT_FALSE(differsForXClients(planText(whole, {eAcute}, u"aé")->steps));
}

// On the desktop's own keymap: every spare an X client is given lies within its limit, and a text
// of more characters than those spares goes in as many keymaps as it must, each full.
TEST(TypingPlan, TheStandardKeymapsSparesForXClientsLieWithinItsLimit) {
    const auto standard = Keymap::standard();
    ASSERT_NE(standard, nullptr);
    const KeymapView received = receivedByXClients(viewOf(*standard));
    ASSERT_GT(received.spareCount, 0U);
    EXPECT_LT(received.spareCount, standard->spareCount());
    std::u16string text;
    for (char16_t cjkUnit = u'\u4e00'; text.size() < 2 * received.spareCount + 1; ++cjkUnit) {
        text.push_back(cjkUnit);
    }
    const auto plan = planText(received, {}, text);
    ASSERT_TRUE(plan.has_value());
    int keymaps = 0;
    for (const TypingStep& step : plan->steps) {
        if (step.action == Action::keymap) {
            ++keymaps;
            EXPECT_LE(step.extras.size(), received.spareCount);
        } else if (step.action == Action::press) {
            EXPECT_LE(step.code, highestXClientCode);
        }
    }
    EXPECT_EQ(keymaps, 3);
}

// The keymap uploaded: the ordinary one, where the editing keys, Return, Tab, the paste chord
// and the modifiers keep their usual evdev codes, and the spares type what was placed on them.
TEST(TypingPlan, TheUploadedKeymapKeepsTheUsualKeysAndTypesTheSpares) {
    const auto standard = Keymap::standard();
    ASSERT_NE(standard, nullptr);
    const std::map<keysyms::Keysym, std::uint32_t> usual = {
        {keysyms::backspace, 14}, {keysyms::tab, 15},      {keysyms::returnKey, 28},
        {keysyms::controlLeft, 29}, {keysyms::shiftLeft, 42}, {keysyms::letterV, 47},
        {keysyms::altLeft, 56},   {keysyms::home, 102},    {keysyms::left, 105},
        {keysyms::right, 106},    {keysyms::forwardDelete, 111}};
    for (const auto& [keysym, code] : usual) {
        EXPECT_EQ(standard->strokeFor(keysym), (KeyStroke{code, {}})) << std::hex << keysym;
    }
    ASSERT_GE(standard->spareCount(), 2U);

    const std::string text = standard->textWith({grin, cjk});
    ASSERT_FALSE(text.empty());
    const std::unique_ptr<xkb_context, XkbContextFree> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const std::unique_ptr<xkb_keymap, XkbKeymapFree> uploaded(xkb_keymap_new_from_string(
        context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    ASSERT_NE(uploaded, nullptr);
    const auto typed = [&uploaded](std::uint32_t code) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(uploaded.get(), code + 8, 0, 0, &syms);
        return count == 1 ? syms[0] : XKB_KEY_NoSymbol;
    };
    EXPECT_EQ(typed(standard->spareCode(0)), grin);
    EXPECT_EQ(typed(standard->spareCode(1)), cjk);
    EXPECT_EQ(typed(14), XKB_KEY_BackSpace);
    EXPECT_EQ(standard->modifierMask({keysyms::shiftLeft}),
              1U << xkb_keymap_mod_get_index(uploaded.get(), XKB_MOD_NAME_SHIFT));
}

// The compositor's keymap with a German layout: what lies on the third and fourth levels is
// typed with the level-three shift held, as the layout itself binds
// it; keysyms the layout names by another name than the character's are found too, on an
// ordinary key rather than one beyond X's 255 (EuroSign has a key of its own there).
std::unique_ptr<Keymap> layoutKeymap(const char* layout) {
    const std::unique_ptr<xkb_context, XkbContextFree> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const xkb_rule_names names = {"evdev", "pc105", layout, "", ""};
    const std::unique_ptr<xkb_keymap, XkbKeymapFree> compiled(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!compiled) {
        return nullptr;
    }
    const std::unique_ptr<char, decltype(&std::free)> text(
        xkb_keymap_get_as_string(compiled.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
    return Keymap::fromText(text.get());
}

TEST(TypingPlan, EveryLevelOfTheCompositorsLayoutIsTypedWithItsModifiers) {
    const auto german = layoutKeymap("de");
    ASSERT_NE(german, nullptr);
    const std::vector<keysyms::Keysym> levelThree = {keysyms::levelThreeShift};
    struct Case {
        keysyms::Keysym keysym;
        std::uint32_t code;
        std::vector<keysyms::Keysym> modifiers;
    };
    const std::vector<Case> cases = {
        {'q', 16, {}},          {'Q', 16, {keysyms::shiftLeft}},
        {'@', 16, levelThree},  {'{', 8, levelThree},
        {'[', 9, levelThree},   {']', 10, levelThree},
        {'}', 11, levelThree},  {'\\', 12, levelThree},
        {'~', 27, levelThree},  {'|', 86, levelThree},
        {'z', 21, {}},          {'y', 44, {}},
        {keysyms::forCodePoint(U'\u20ac'), 18, levelThree},  // EuroSign
        {0xdf, 12, {}},         // ß
        {0xfc, 26, {}},         // ü
    };
    for (const Case& c : cases) {
        EXPECT_EQ(german->strokeFor(c.keysym), (KeyStroke{c.code, c.modifiers}))
            << std::hex << c.keysym;
    }

    // Planned and held in order: the level-three shift's key goes down before the key and its
    // mask is the one the layout binds to it.
    const auto levelKey = german->strokeFor(keysyms::levelThreeShift);
    ASSERT_TRUE(levelKey.has_value());
    const std::uint32_t levelMask = german->modifierMask(levelThree);
    EXPECT_NE(levelMask, 0U);
    EXPECT_NE(levelMask, german->modifierMask({keysyms::shiftLeft}));
    const auto plan = planText(viewOf(*german), {}, u"@");
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->steps,
              (std::vector<TypingStep>{press(levelKey->code), modifiers(levelMask), press(16),
                                       release(16), release(levelKey->code), modifiers(0)}));

    // What no level carries stays missing; a US keymap reaches @ with Shift alone.
    EXPECT_EQ(german->strokeFor(keysyms::forCodePoint(U'\u4e2d')), std::nullopt);
    const auto us = layoutKeymap("us");
    ASSERT_NE(us, nullptr);
    EXPECT_EQ(us->strokeFor('@'), (KeyStroke{3, {keysyms::shiftLeft}}));
    EXPECT_EQ(us->strokeFor(0xe9), std::nullopt);
}

}  // namespace
}  // namespace kiv::platform::wayland
