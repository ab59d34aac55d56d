// Keystrokes, their pacing and the modifier wait. How long each wait lasts is pinned once, in
// Keyboard.MandatedWaits; the other tests state where the waits fall.

#include "KivMacHelper/input/keyboard.h"

#include <gtest/gtest.h>

#include "KivMacHelper/input/timing.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "KivMacHelper/report/helper_failure.h"
#include "tests/support/timeline_text.h"

namespace kiv::input {
namespace {

using Lines = std::vector<std::string>;
using testing::Detail;

// A simulated desktop whose focused field holds "hello" with the caret at the end.
class Keyboard : public ::testing::Test {
protected:
    Keyboard() {
        desktop.focus->value = "hello";
        desktop.focus->selection = platform::Range{5, 0};
    }
    Lines posted() const { return testing::describe(simulated.timeline()); }

    platform::sim::Desktop desktop;
    platform::sim::SimulatedDesktop simulated{desktop};
    platform::Platform platform = simulated.platform();
};

TEST_F(Keyboard, ModifierWaitReturnsAtOnceWhenNothingIsHeld) {
    desktop.modifiers = {0x10000, std::nullopt};  // Caps Lock on is not a held modifier
    EXPECT_EQ(waitForModifierKeysToRelease(platform), 0);
    EXPECT_EQ(posted(), Lines{});
}

TEST_F(Keyboard, ModifierWaitPollsUntilReleaseOrTheLimit) {
    desktop.modifiers = {0x100000, 120};
    const std::int64_t waited = waitForModifierKeysToRelease(platform);
    EXPECT_GE(waited, 120);  // not before Command is let go
    EXPECT_LT(waited, 400);  // and not on to the limit
    EXPECT_NEAR(simulated.now(), static_cast<double>(waited) / 1000, 0.001);
    EXPECT_GT(posted().size(), 1u);
    EXPECT_EQ(posted(), Lines(posted().size(), "sleep"));

    desktop.modifiers = {0x100000, std::nullopt};  // held throughout: gives up
    const double start = simulated.now();
    EXPECT_GE(waitForModifierKeysToRelease(platform), 400);
    EXPECT_GE(simulated.now() - start, 0.4 - 1e-9);
}

TEST_F(Keyboard, TextGoesOutAsOnePressPerCharacterCarryingAllItsUnits) {
    postUnicodeText(platform,
                    "a\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"               // a, flag FR
                    "e\xcc\x81\r\n"                                   // e + acute, CR LF
                    "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");  // woman ZWJ girl
    const Lines expected = {
        "key 0 down text=a",
        "key 0 up text=a",
        "key 0 down text=\xf0\x9f\x87\xab\xf0\x9f\x87\xb7",
        "key 0 up text=\xf0\x9f\x87\xab\xf0\x9f\x87\xb7",
        "key 0 down text=e\xcc\x81",
        "key 0 up text=e\xcc\x81",
        "key 0 down text=\r\n",
        "key 0 up text=\r\n",
        "key 0 down text=\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
        "key 0 up text=\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
    };
    EXPECT_EQ(posted(), expected);
    postUnicodeText(platform, "");
    EXPECT_EQ(posted().size(), expected.size());
}

// The lines of `count` presses of a key, each followed by `pause` when given.
Lines presses(std::int64_t count, const std::string& key, const std::string& pause = "") {
    Lines lines;
    for (std::int64_t i = 0; i < count; ++i) {
        lines.push_back("key " + key + " down");
        lines.push_back("key " + key + " up");
        if (!pause.empty()) {
            lines.push_back(pause);
        }
    }
    return lines;
}

TEST_F(Keyboard, UpToFourBackspacesGoOutBackToBack) {
    postBackspaces(platform, 0);
    postBackspaces(platform, -3);
    EXPECT_EQ(posted(), Lines{});
    postBackspaces(platform, 4);
    EXPECT_EQ(posted(), presses(4, "51"));
    EXPECT_EQ(desktop.focus->value, "h");
}

TEST_F(Keyboard, LongerRunsArePacedAfterEachPressTheLastIncluded) {
    postBackspaces(platform, 5);
    EXPECT_EQ(posted(), presses(5, "51", "sleep"));
    EXPECT_EQ(desktop.focus->value, "");
}

TEST_F(Keyboard, ArrowPressesComeFromANewPrivateSourceEach) {
    postLeftArrows(platform, 2);
    postShiftLeftArrows(platform, 5);
    Lines expected = {"key 123 down source=1", "key 123 up source=1", "key 123 down source=2",
                      "key 123 up source=2"};
    for (int source = 3; source <= 7; ++source) {
        const std::string tail = " flags=0x20000 source=" + std::to_string(source);
        expected.push_back("key 123 down" + tail);
        expected.push_back("key 123 up" + tail);
        expected.push_back("sleep");
    }
    EXPECT_EQ(posted(), expected);
    EXPECT_EQ(desktop.focus->selection, (platform::Range{0, 3}));  // "hel" selected
}

TEST_F(Keyboard, ChordsCarryTheirFlags) {
    postShiftCmdHomeKey(platform);
    EXPECT_TRUE(postCmdVEvent(platform));
    const Lines expected = {
        "key 115 down flags=0x120000 source=1", "key 115 up flags=0x120000 source=1",
        "key 55 down flags=0x100000 source=2",  "key 9 down flags=0x100000 source=2",
        "key 9 up flags=0x100000 source=2",     "key 55 up source=2",
    };
    EXPECT_EQ(posted(), expected);
}

TEST_F(Keyboard, AFailedEventLeavesEarlierPressesPostedAndPostsNothingMore) {
    desktop.faults.keyboardEventsBeforeFailure = 3;  // the second press cannot be completed
    EXPECT_THROW(postUnicodeText(platform, "abc"), report::HelperFailure);
    EXPECT_EQ(posted(), (Lines{"key 0 down text=a", "key 0 up text=a"}));
    EXPECT_EQ(desktop.focus->value, "helloa");

    desktop.faults.keyboardEventsBeforeFailure = 0;
    EXPECT_THROW(postBackspaces(platform, 5), report::HelperFailure);
    EXPECT_THROW(postShiftCmdHomeKey(platform), report::HelperFailure);
    EXPECT_FALSE(postCmdVEvent(platform));  // before posting anything
    EXPECT_EQ(posted().size(), 2u);
}

// No press may quietly not happen: a caret that did not move, or a key the desktop refused, would
// leave the correction that follows editing the wrong text.
TEST_F(Keyboard, EveryPressThatCannotBeMadeOrPostedFails) {
    const std::vector<std::pair<std::string, void (*)(platform::Platform&)>> presses = {
        {"Right Arrow", postRightArrowPress},
        {"Right Arrow run", [](platform::Platform& p) { postRightArrowPresses(p, 2); }},
        {"Shift+Right Arrow run", [](platform::Platform& p) { postShiftRightArrowPresses(p, 2); }},
        {"Forward Delete", postForwardDeletePress},
        {"typing", [](platform::Platform& p) { postUnicodeText(p, "x"); }},
    };
    for (const auto& [label, press] : presses) {
        for (const bool refusePost : {false, true}) {
            platform::sim::Desktop field;
            if (refusePost) {
                field.faults.refusedPosts = {0};
            } else {
                field.faults.keyboardEventsBeforeFailure = 0;
            }
            platform::sim::SimulatedDesktop desk(field);
            auto p = desk.platform();
            EXPECT_THROW(press(p), report::HelperFailure)
                << label << (refusePost ? ", refused" : "");
        }
    }
    desktop.faults.refusedPosts = {2};  // Command+V's V key-up
    EXPECT_THROW(postCmdVEvent(platform), report::HelperFailure);
}

// The waits of the keyboard layer, with their durations, which every strategy's waits build on:
// how long an application is given to take in a paste, Backspaces or typing (growing with the
// count, up to a cap), a run of arrow presses; the pause after each press of a run longer than
// four, and after each Backspace into a field that drops presses sent back to back; the modifier
// wait's polling and its limit.
TEST_F(Keyboard, MandatedWaits) {
    struct Settle {
        double (*delay)(std::int64_t);
        std::int64_t count;
        double seconds;
    };
    const std::vector<Settle> settles = {
        {pasteSettleDelay, -1, 0.03},      {pasteSettleDelay, 0, 0.03},
        {pasteSettleDelay, 1, 0.054},      {pasteSettleDelay, 32, 0.178},
        {pasteSettleDelay, 33, 0.18},      {pasteSettleDelay, 100, 0.18},
        {backspaceSettleDelay, 0, 0.0},    {backspaceSettleDelay, 10, 0.08},
        {backspaceSettleDelay, 16, 0.116}, {backspaceSettleDelay, 17, 0.12},
        {typeSettleDelay, 0, 0.02},        {typeSettleDelay, 10, 0.035},
        {typeSettleDelay, 40, 0.08},       {arrowRunSettleDelay, 5, 0.035},
    };
    for (const auto& c : settles) {
        EXPECT_NEAR(c.delay(c.count), c.seconds, 1e-12) << c.count;
    }

    // Command is let go of at 120 ms: twelve polls.
    const auto sleepsSince = [this](std::size_t first) {
        const auto& all = simulated.timeline();
        return testing::describe(
            platform::sim::Timeline(all.begin() + static_cast<std::ptrdiff_t>(first), all.end()),
            {"sleep"}, Detail::exact);
    };
    desktop.modifiers = {0x100000, 120};
    EXPECT_EQ(waitForModifierKeysToRelease(platform), 120);
    EXPECT_EQ(sleepsSince(0), Lines(12, "sleep 0.01"));
    desktop.modifiers = {0x100000, std::nullopt};
    const double start = simulated.now();
    EXPECT_EQ(waitForModifierKeysToRelease(platform), 400);
    EXPECT_NEAR(simulated.now() - start, 0.4, 1e-9);

    auto first = simulated.timeline().size();
    postBackspaces(platform, 5);
    EXPECT_EQ(sleepsSince(first), Lines(5, "sleep 0.004"));
    first = simulated.timeline().size();
    postLeftArrows(platform, 5);
    EXPECT_EQ(sleepsSince(first), Lines(5, "sleep 0.003"));
    first = simulated.timeline().size();
    postPacedBackspaces(platform, 2);
    EXPECT_EQ(sleepsSince(first), Lines(2, "sleep 0.015"));
}

}  // namespace
}  // namespace kiv::input
