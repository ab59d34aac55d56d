// The four whole-text commands from end to end on the simulated desktop: the field after the
// run, the record's bytes, every keystroke and where the waits fall. How long the waits last is
// pinned once, in WholeTextCommands.MandatedWaits.

#include <gtest/gtest.h>

#include "tests/support/run_helper.h"
#include "tests/support/timeline_text.h"

namespace kiv {
namespace {

using Lines = std::vector<std::string>;
using platform::Range;
using testing::base64;
using testing::Detail;

// Compared byte for byte, so key order, spacing and the closing newline all count. An empty
// `waitedMs` drops the modifierWaitMs line altogether, while 0 still prints it: a paste without a
// wait reports 0, typing without a wait has no such line.
std::string keyEventRecord(std::int64_t inserted, const std::string& mode,
                           std::optional<std::int64_t> waitedMs) {
    return "{\n  \"deletedCount\" : 0,\n  \"inserted\" : true,\n  \"insertedCount\" : " +
           std::to_string(inserted) + ",\n  \"mode\" : \"" + mode + "\"" +
           (waitedMs ? ",\n  \"modifierWaitMs\" : " + std::to_string(*waitedMs) : "") + "\n}\n";
}

// Assigning the result over an old desktop also drops its modifiers and pasteboard. An empty
// `selection` is a field without one, not a caret at 0.
platform::sim::Desktop fieldWith(const std::string& value, std::optional<Range> selection) {
    platform::sim::Desktop desktop;
    desktop.focus->value = value;
    desktop.focus->selection = selection;
    return desktop;
}

// Ranges are start and length in UTF-16 units. The reported pair is the selection that was
// replaced, after clamping, not the resulting caret: putting "EY" over {1, 3} of "hello" reports 1
// and 3 but leaves the caret at {3, 0}.
struct InsertCase {
    std::string value;
    std::optional<Range> selection;
    std::string text;
    std::string expectedValue;
    Range expectedCaret;
    std::int64_t reportedStart;
    std::int64_t reportedLength;
};

TEST(InsertText, ReplacesTheSelectionThroughAccessibilityAndMovesTheCaretBehind) {
    // Two surrogate pairs in UTF-16, so the flag moves a caret at 1 by four units to 5. Counting
    // bytes would give 9, counting code points 3.
    const std::string flag = "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7";
    // Selections that do not fit are clamped: on five units {50, 2} becomes {5, 0} and appends,
    // while {-4, 2} becomes {0, 2}, keeps its length and removes "he". A missing selection appends
    // too, reported as {5, 0}.
    const std::vector<InsertCase> cases = {
        {"hello", Range{5, 0}, " world", "hello world", {11, 0}, 5, 0},
        {"hello", Range{1, 3}, "EY", "hEYo", {3, 0}, 1, 3},
        {"hello", std::nullopt, "!", "hello!", {6, 0}, 5, 0},
        {"hello", Range{50, 2}, "!", "hello!", {6, 0}, 5, 0},
        {"hello", Range{-4, 2}, ">", ">llo", {1, 0}, 0, 2},
        {"ab", Range{1, 0}, flag, "a" + flag + "b", {5, 0}, 1, 0},
        {"", Range{0, 0}, "", "", {0, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        auto desktop = fieldWith(c.value, c.selection);
        const auto run =
            testing::runHelper(desktop, {"insert-text", "--text-base64", base64(c.text)});
        EXPECT_EQ(run.status, 0) << c.text;
        EXPECT_EQ(desktop.focus->value, c.expectedValue) << c.text;
        EXPECT_EQ(desktop.focus->selection, c.expectedCaret) << c.text;
        EXPECT_EQ(run.standardOutput,
                  "{\n  \"inserted\" : true,\n  \"mode\" : \"direct-insert\",\n"
                  "  \"selectedRangeLength\" : " +
                      std::to_string(c.reportedLength) +
                      ",\n"
                      "  \"selectedRangeStart\" : " +
                      std::to_string(c.reportedStart) + "\n}\n")
            << c.text;
        EXPECT_EQ(testing::describe(run.timeline, {"key", "sleep"}), Lines{}) << c.text;
    }
}

TEST(InsertText, ASplitSurrogatePairIsWidenedRatherThanBroken) {
    // The thumbs up takes units 1 and 2, so a caret at 2 falls between its surrogates. The
    // insertion moves back to 1 and deletes nothing. The literal is split before "b" because the
    // hex escape would otherwise take that letter as another digit.
    auto desktop = fieldWith(
        "a\xf0\x9f\x91\x8d"
        "b",
        Range{2, 0});  // inside the thumbs up
    const auto run = testing::runHelper(desktop, {"insert-text", "--text-base64", base64("X")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(desktop.focus->value,
              "aX\xf0\x9f\x91\x8d"
              "b");
}

TEST(InsertText, FailuresOfTheFieldAreReported) {
    auto readOnly = fieldWith("hello", Range{5, 0});
    readOnly.focus->settable = {"AXSelectedTextRange"};
    auto run = testing::runHelper(readOnly, {"insert-text", "--text-base64", base64("!")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError, "error: set_value_failed\n");
    EXPECT_EQ(readOnly.focus->value, "hello");
    // The write carries the whole new value, not just the inserted text. It is the only set in the
    // run: once the value is refused, no caret move is tried.
    EXPECT_EQ(testing::describe(run.timeline, {"set"}), (Lines{"set AXValue=hello! -> -25205"}));

    // A caret that cannot be moved does not undo the insertion.
    auto fixedCaret = fieldWith("hello", Range{0, 0});
    fixedCaret.focus->settable = {"AXValue"};
    run = testing::runHelper(fixedCaret, {"insert-text", "--text-base64", base64("> ")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fixedCaret.focus->value, "> hello");

    platform::sim::Desktop noFocus;
    noFocus.focus.reset();
    run = testing::runHelper(noFocus, {"insert-text", "--text-base64", base64("!")});
    EXPECT_EQ(run.standardError, "error: focused_element_unavailable\n");
}

TEST(PasteText, PutsATransientItemOnThePasteboardAndPastesIt) {
    auto desktop = fieldWith("Note: ", Range{6, 0});
    // The hold is shorter than the first pause, so Command is already up when the modifier wait
    // looks, and the record reports a wait of 0.
    desktop.modifiers = {0x100000, 30};  // Command still held for 30 ms
    const auto run =
        testing::runHelper(desktop, {"paste-text", "--text-base64", base64("h\xc3\xa9llo"),
                                     "--require-frontmost-app", "notes"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(desktop.focus->value, "Note: h\xc3\xa9llo");
    // The text and its markers must be on the pasteboard before Command+V asks for them. The
    // record goes out before the last sleep, so a caller can read the answer while the command
    // still settles.
    EXPECT_EQ(
        testing::describe(run.timeline),
        (Lines{"pasteboard clear", "pasteboard string public.utf8-plain-text=h\xc3\xa9llo",
               "pasteboard string org.nspasteboard.source=com.example.kiv",
               "pasteboard data org.nspasteboard.TransientType (0 bytes)", "sleep",
               "sleep",  // the modifier wait starts after the first pause: Command is released
               "key 55 down flags=0x100000 source=1", "key 9 down flags=0x100000 source=1",
               "key 9 up flags=0x100000 source=1", "key 55 up source=1", "stdout", "stdout",
               "sleep"}));
    // The count is in characters: the accented letter takes two bytes, so six bytes count as 5.
    EXPECT_EQ(run.standardOutput, keyEventRecord(5, "key-event-paste-text", 0));
}

TEST(PasteClipboard, WaitsForModifiersThenPastesWhatThePasteboardHolds) {
    auto desktop = fieldWith("", Range{0, 0});
    desktop.pasteboard = {{"public.utf8-plain-text", "clip", false}};
    desktop.modifiers = {0x80000, 25};  // Option held for 25 ms
    const auto run = testing::runHelper(desktop, {"paste-clipboard"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(desktop.focus->value, "clip");
    // Command+V while Option is down would paste something else, or nothing.
    EXPECT_GE(testing::timeOfFirst(run.timeline, "key").value_or(0), 0.025);
    EXPECT_EQ(testing::describe(run.timeline, {"key 9 down", "stdout"}),
              (Lines{"key 9 down flags=0x100000 source=1", "stdout", "stdout"}));
    EXPECT_EQ(testing::describe(run.timeline).back(), "sleep");
    // The wait is read from the record and put back into the expected bytes below, so this test
    // checks just its lower bound and not the polling step.
    const auto waitedMs = testing::recordInteger(run.standardOutput, "modifierWaitMs");
    EXPECT_GE(waitedMs.value_or(0), 25);
    // The inserted count stays 0 although "clip" arrived: the text came from the pasteboard, not
    // from the command line.
    EXPECT_EQ(run.standardOutput, keyEventRecord(0, "key-event-paste", waitedMs));
}

TEST(TypeText, TypesEachCharacterThenSettles) {
    auto desktop = fieldWith("a", Range{1, 0});
    // The second character is a thumbs up with a skin tone: two code points and eight bytes, but
    // one key press and one in the count, which makes 2 with the "b".
    auto run = testing::runHelper(
        desktop, {"type-text", "--text-base64", base64("b\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd")});
    EXPECT_EQ(desktop.focus->value, "ab\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd");
    EXPECT_EQ(
        testing::describe(run.timeline),
        (Lines{"key 0 down text=b", "key 0 up text=b",
               "key 0 down text=\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",
               "key 0 up text=\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", "sleep", "stdout", "stdout"}));
    EXPECT_EQ(run.standardOutput, keyEventRecord(2, "key-event-type", std::nullopt));

    run = testing::runHelper(desktop, {"type-text", "--text-base64", ""});
    EXPECT_EQ(testing::describe(run.timeline), (Lines{"sleep", "stdout", "stdout"}));
}

// The waits the whole-text commands must make, with their durations: a paste waits after the
// pasteboard write, waits for held modifiers (polling), pauses, and settles after its record;
// typing waits for held modifiers, settles by its length, and settles even when there was
// nothing to type.
TEST(WholeTextCommands, MandatedWaits) {
    auto desktop = fieldWith("Note: ", Range{6, 0});
    desktop.modifiers = {0x100000, 30};  // Command still held for 30 ms
    auto run = testing::runHelper(desktop, {"paste-text", "--text-base64", base64("h\xc3\xa9llo")});
    // The 80 ms after the pasteboard write outlast the 30 ms hold, so no 10 ms poll shows up
    // before the 50 ms pause.
    EXPECT_EQ(testing::describe(run.timeline, {"sleep", "key 55 down", "stdout"}, Detail::exact),
              (Lines{"sleep 0.08", "sleep 0.05", "key 55 down flags=0x100000 source=1", "stdout",
                     "stdout", "sleep 0.07"}));

    desktop = fieldWith("", Range{0, 0});
    desktop.pasteboard = {{"public.utf8-plain-text", "clip", false}};
    desktop.modifiers = {0x80000, 25};  // Option held for 25 ms: three polls
    run = testing::runHelper(desktop, {"paste-clipboard"});
    EXPECT_EQ(testing::describe(run.timeline, {"sleep", "key 55 down", "stdout"}, Detail::exact),
              (Lines{"sleep 0.01", "sleep 0.01", "sleep 0.01", "sleep 0.05",
                     "key 55 down flags=0x100000 source=1", "stdout", "stdout", "sleep 0.03"}));
    // This is the time spent polling, 3 times 10 ms, not the 25 ms hold. The 50 ms pause that
    // follows is not counted.
    EXPECT_EQ(run.standardOutput, keyEventRecord(0, "key-event-paste", 30));

    desktop = fieldWith("a", Range{1, 0});
    run = testing::runHelper(
        desktop, {"type-text", "--text-base64", base64("b\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd")});
    // Two characters settle for 0.019 s here as they do for "bc" below, although these take nine
    // bytes and those two.
    EXPECT_EQ(testing::describe(run.timeline, {"sleep"}, Detail::exact), Lines{"sleep 0.019"});
    run = testing::runHelper(desktop, {"type-text", "--text-base64", ""});
    EXPECT_EQ(testing::describe(run.timeline, {"sleep"}, Detail::exact), Lines{"sleep 0.02"});

    // Typing polls for a held modifier before its first key, with no pause after.
    desktop = fieldWith("a", Range{1, 0});
    desktop.modifiers = {0x40000, 20};  // Control held for 20 ms: two polls
    run = testing::runHelper(desktop, {"type-text", "--text-base64", base64("bc")});
    // A release at exactly 20 ms is seen after the second poll, so there is no third sleep.
    EXPECT_EQ(testing::describe(run.timeline, {"sleep", "key 0 down"}, Detail::exact),
              (Lines{"sleep 0.01", "sleep 0.01", "key 0 down text=b", "key 0 down text=c",
                     "sleep 0.019"}));
    EXPECT_EQ(run.standardOutput, keyEventRecord(2, "key-event-type", 20));
}

}  // namespace
}  // namespace kiv
