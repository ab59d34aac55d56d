// A user's modifier still down as a command starts (a push-to-talk key, a hotkey's Shift): every
// command that posts keys lets it go first, and refuses before its first key or click when it stays
// down, since Control or Shift would turn the keys into chords or capitals. Locks change nothing.

#include <gtest/gtest.h>

#include "KivMacHelper/text/utf16.h"
#include "tests/support/run_helper.h"
#include "tests/support/timeline_text.h"

namespace kiv {
namespace {

using testing::base64;

constexpr platform::EventFlags shift = 0x20000;
constexpr platform::EventFlags control = 0x40000;
constexpr platform::EventFlags capsLock = 0x10000;
constexpr platform::EventFlags numericPad = 0x200000;

// A field that holds `before` and then `value`, with the caret at its end.
platform::sim::Desktop fieldWith(const std::string& value, const std::string& before = "") {
    platform::sim::Desktop desktop;
    desktop.focus->value = before + value;
    desktop.focus->selection = platform::Range{text::utf16Length(*desktop.focus->value), 0};
    return desktop;
}

// Neither selection writes nor bounds: corrections go by the keyboard.
platform::sim::Desktop plainFieldWith(const std::string& value) {
    auto desktop = fieldWith(value);
    desktop.focus->settable = {"AXValue"};
    desktop.focus->boundsForRange = false;
    return desktop;
}

std::vector<std::string> correction(const std::string& command, const std::string& previous,
                                    const std::string& next) {
    return {command, "--previous-text-base64", base64(previous), "--next-text-base64",
            base64(next)};
}

struct Case {
    std::string about;
    platform::sim::Desktop desktop;
    std::vector<std::string> arguments;
    std::string field;  // afterwards, when the keys went out
    std::string mode;
};

std::vector<Case> commandsThatPostKeys() {
    const std::string longPrevious = "x" + std::string(201, 'a');
    const std::string longNext = "x" + std::string(201, 'b');
    const std::string wide = "<" + std::string(81, 'a') + ">";
    const std::string wideNext = "<" + std::string(81, 'b') + ">";
    auto clipboard = fieldWith("");
    clipboard.pasteboard = {{"public.utf8-plain-text", "clip", false}};
    auto terminal = fieldWith("git comit");
    terminal.applications[0].bundleIdentifier = "com.googlecode.iterm2";
    auto clickOnly = fieldWith("helo world");
    clickOnly.focus->settable = {"AXValue"};
    // Units not known and a character of several code points ahead: arrows are not trusted.
    const std::string emoji = "hello \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd world";
    const std::string emojiNext = "hello \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd there";
    auto unknownUnits = plainFieldWith(emoji);
    unknownUnits.focus->units.known = false;
    const auto multiPatch = [](const std::string& previous, const std::string& next) {
        return correction("apply-text-multi-patch", previous, next);
    };
    return {
        {"type-text",
         fieldWith(""),
         {"type-text", "--text-base64", base64("hello")},
         "hello",
         "key-event-type"},
        {"paste-text",
         fieldWith(""),
         {"paste-text", "--text-base64", base64("hello")},
         "hello",
         "key-event-paste-text"},
        {"paste-clipboard", clipboard, {"paste-clipboard"}, "clip", "key-event-paste"},
        {"apply-text-diff", fieldWith("I saw a cat"),
         correction("apply-text-diff", "I saw a cat", "I saw the cats"), "I saw the cats",
         "key-event-diff"},
        {"apply-text-diff in a terminal", terminal,
         correction("apply-text-diff", "git comit", "git commit"), "git commit",
         "key-event-paste-diff"},
        {"apply-paste-diff", fieldWith("I saw a cat"),
         correction("apply-paste-diff", "I saw a cat", "I saw the cats"), "I saw the cats",
         "key-event-paste-diff"},
        {"multi-patch, accessibility cursor", fieldWith("I saw a cat", "Note: "),
         multiPatch("I saw a cat", "I saw the cats"), "Note: I saw the cats",
         "key-event-multi-patch-ax"},
        {"multi-patch, click", clickOnly, multiPatch("helo world", "hello world"), "hello world",
         "key-event-multi-patch-ax-click"},
        {"multi-patch, arrow keys", plainFieldWith("hello world"),
         multiPatch("hello world", "hello there"), "hello there", "key-event-multi-patch-keynav"},
        {"multi-patch, retyping", unknownUnits, multiPatch(emoji, emojiNext), emojiNext,
         "key-event-multi-patch"},
        {"multi-patch, no common start", plainFieldWith("abc"), multiPatch("abc", "xbc"), "xbc",
         "key-event-paste-diff"},
        {"multi-patch, wide window", plainFieldWith(wide), multiPatch(wide, wideNext), wideNext,
         "key-event-paste-diff"},
        {"multi-patch, select to the start", plainFieldWith(longPrevious),
         multiPatch(longPrevious, longNext), longNext, "key-event-ax-shift-home"},
        {"multi-patch in a terminal", terminal, multiPatch("git comit", "git commit"), "git commit",
         "key-event-paste-diff"},
    };
}

std::optional<double> firstInput(const platform::sim::Timeline& timeline) {
    const auto key = testing::timeOfFirst(timeline, "key");
    const auto mouse = testing::timeOfFirst(timeline, "mouse");
    if (key && mouse) {
        return std::min(*key, *mouse);
    }
    return key ? key : mouse;
}

std::string modeOf(const std::string& record) {
    const auto start = record.find("\"mode\" : \"");
    if (start == std::string::npos) {
        return "";
    }
    const auto from = start + 10;
    return record.substr(from, record.find('"', from) - from);
}

TEST(HeldModifiers, EveryCommandPostsItsFirstKeyOnlyOnceTheModifierIsLetGo) {
    for (const platform::EventFlags held : {control, shift, control | shift}) {
        for (Case c : commandsThatPostKeys()) {
            SCOPED_TRACE(c.about + " with flags " + std::to_string(held));
            c.desktop.modifiers = {held, 150};  // a push-to-talk key let go 150 ms in
            const auto run = testing::runHelper(c.desktop, c.arguments);
            ASSERT_EQ(run.status, 0) << run.standardError;
            EXPECT_TRUE(c.desktop.focus->value == c.field) << *c.desktop.focus->value;
            EXPECT_EQ(modeOf(run.standardOutput), c.mode);
            EXPECT_GE(firstInput(run.timeline).value_or(0), 0.15);
            // However the command got there, the record tells the wait it made.
            EXPECT_GT(testing::recordInteger(run.standardOutput, "modifierWaitMs").value_or(0), 0);
        }
    }
}

TEST(HeldModifiers, AModifierHeldPastTheWaitRefusesTheCommandBeforeAnyKey) {
    for (Case c : commandsThatPostKeys()) {
        SCOPED_TRACE(c.about);
        const std::string before = *c.desktop.focus->value;
        c.desktop.modifiers = {control, std::nullopt};
        const auto run = testing::runHelper(c.desktop, c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_TRUE(run.standardError.ends_with("error: keyboard_event_unavailable\n"))
            << run.standardError;
        EXPECT_EQ(firstInput(run.timeline), std::nullopt);
        EXPECT_EQ(*c.desktop.focus->value, before);

        // Let go only after the wait's limit: still refused.
        c.desktop.modifiers = {control, 500};
        EXPECT_EQ(testing::runHelper(c.desktop, c.arguments).status, 1);
        EXPECT_EQ(*c.desktop.focus->value, before);
    }
}

// Caps Lock and Num Lock stay on for hours: nothing waits for them, and the paths that wait
// only when a modifier made them answer the record they always did.
TEST(HeldModifiers, LocksAreNotWaitedFor) {
    for (Case c : commandsThatPostKeys()) {
        SCOPED_TRACE(c.about);
        c.desktop.modifiers = {capsLock | numericPad, std::nullopt};
        const auto run = testing::runHelper(c.desktop, c.arguments);
        ASSERT_EQ(run.status, 0) << run.standardError;
        EXPECT_TRUE(c.desktop.focus->value == c.field);
        const auto waited = testing::recordInteger(run.standardOutput, "modifierWaitMs");
        const bool pastes = c.mode == "key-event-paste" || c.mode == "key-event-paste-text" ||
                            c.mode == "key-event-paste-diff" || c.mode == "key-event-ax-shift-home";
        EXPECT_EQ(waited, pastes ? std::optional<std::int64_t>(0) : std::nullopt);
    }
}

// Nothing to post, nothing to wait for: a command that changes nothing answers at once.
TEST(HeldModifiers, ACommandThatPostsNothingDoesNotWait) {
    const std::vector<std::vector<std::string>> runs = {
        {"type-text", "--text-base64", ""},
        correction("apply-text-diff", "same", "same"),
        correction("apply-text-multi-patch", "same", "same"),
    };
    for (const auto& arguments : runs) {
        SCOPED_TRACE(arguments[0]);
        auto desktop = fieldWith("same");
        desktop.modifiers = {control, std::nullopt};
        const auto run = testing::runHelper(desktop, arguments);
        EXPECT_EQ(run.status, 0) << run.standardError;
        EXPECT_EQ(testing::recordInteger(run.standardOutput, "modifierWaitMs"), std::nullopt);
        EXPECT_LT(testing::timeOfFirst(run.timeline, "stdout").value_or(1), 0.05);
    }
}

}  // namespace
}  // namespace kiv
