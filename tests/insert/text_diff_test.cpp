// The single-span corrections: which end of the text changes, and how it is changed in the field.
// How long their waits last is pinned once, in ApplyTextDiff.MandatedWaits.

#include "KivMacHelper/insert/text_diff.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"
#include "tests/support/diagnostics.h"
#include "tests/support/run_helper.h"
#include "tests/support/timeline_text.h"

namespace kiv {
namespace {

using Lines = std::vector<std::string>;
using testing::base64;
using testing::Detail;

// Two code points, a thumb and its skin tone, that count as one character: 8 bytes in UTF-8, 4
// units in UTF-16. Tests that count Backspaces rely on those three sizes being different.
const std::string thumbsUpMedium = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
const std::string eAcute = "\xc3\xa9";
// The same letter as eAcute in decomposed form, an e followed by a combining mark. The two differ
// in bytes but are canonically equal, so a correction between them has nothing to change.
const std::string eCombiningAcute = "e\xcc\x81";

// The shared prefix is counted in characters, so one number cuts both strings even where their
// bytes differ. For "hello world" and "hello there" it is 6, which leaves "world" to erase and
// "there" to insert.
TEST(EndOfText, SharedBeginningAndTheEndsOnEitherSide) {
    struct Case {
        std::string previous, next;
        std::int64_t prefix;
        std::string deleted, inserted;
    };
    // In the accent cases, composed and decomposed é match, giving a prefix of 4 and only "s" to
    // insert. A bare "e" does not match an e with a mark, though the first byte is the same: the
    // prefix is 0 and the whole character is replaced.
    const std::vector<Case> cases = {
        {"hello world", "hello there", 6, "world", "there"},
        {"abc", "abc", 3, "", ""},
        {"", "hi", 0, "", "hi"},
        {"hi", "", 0, "hi", ""},
        {"caf" + eAcute, "caf" + eCombiningAcute + "s", 4, "", "s"},
        {"a" + thumbsUpMedium, "a", 1, thumbsUpMedium, ""},
        {"a\xcc\x81", "a\xcc\x80", 0, "a\xcc\x81", "a\xcc\x80"},  // same first byte, other mark
        {"e", eCombiningAcute, 0, "e", eCombiningAcute},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::commonPrefixCharacters(c.previous, c.next), c.prefix) << c.previous;
        EXPECT_EQ(insert::suffix(c.previous, c.prefix), c.deleted) << c.previous;
        EXPECT_EQ(insert::suffix(c.next, c.prefix), c.inserted) << c.previous;
    }
    // Counts outside the text are clamped: a negative one drops nothing and returns the whole
    // string, and one past the end returns an empty string.
    EXPECT_EQ(insert::suffix("abc", -2), "abc");
    EXPECT_EQ(insert::suffix("abc", 4), "");
}

// A field that holds "Note: " and then the previous text, with the caret at the end.
platform::sim::Desktop fieldAfter(const std::string& previous) {
    platform::sim::Desktop desktop;
    desktop.focus->value = "Note: " + previous;
    // Selections are measured in UTF-16 units, not bytes or characters. After "Note: a" and the
    // toned thumb the caret belongs at 6 + 1 + 4 = 11, whereas the byte length would put it at 15.
    // Length 0 makes it a caret rather than a selection.
    desktop.focus->selection = platform::Range{text::utf16Length(*desktop.focus->value), 0};
    return desktop;
}

std::vector<std::string> diffArguments(const std::string& command, const std::string& previous,
                                       const std::string& next) {
    return {command, "--previous-text-base64", base64(previous), "--next-text-base64",
            base64(next)};
}

// The expected record is compared as a whole string, so key order, spacing and the final newline
// all count. An empty waitedMs leaves the modifierWaitMs line out altogether, which is different
// from 0, a wait that was made and found nothing to wait for.
std::string keyEventRecord(std::int64_t deleted, std::int64_t inserted, const std::string& mode,
                           std::optional<std::int64_t> waitedMs) {
    return "{\n  \"deletedCount\" : " + std::to_string(deleted) +
           ",\n  \"inserted\" : true,\n  \"insertedCount\" : " + std::to_string(inserted) +
           ",\n  \"mode\" : \"" + mode + "\"" +
           (waitedMs ? ",\n  \"modifierWaitMs\" : " + std::to_string(*waitedMs) : "") + "\n}\n";
}

// With a pause, each press gives three lines, the pause coming after the key is up, so five paced
// presses make 15 lines. Without one, each press gives just down and up.
Lines presses(int count, const std::string& key, const std::string& pause = "") {
    Lines lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back("key " + key + " down");
        lines.push_back("key " + key + " up");
        if (!pause.empty()) {
            lines.push_back(pause);
        }
    }
    return lines;
}

// The left side is taken by value, so it can be extended and returned without changing the
// caller's list. This lets expected timelines be written as a sum of their stages.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One typed press per letter of `ascii`.
Lines typed(const std::string& ascii) {
    // Every letter is expected on key 0, with the character itself carried as text on both the
    // down and the up event. The loop goes byte by byte, so a non-ASCII character would be split
    // into separate presses.
    Lines lines;
    for (const char c : ascii) {
        lines.push_back(std::string("key 0 down text=") + c);
        lines.push_back(std::string("key 0 up text=") + c);
    }
    return lines;
}

// The whole route of a plain correction: five paced Backspaces for "world", a settle, five typed
// letters, another settle, then the output. No modifier wait belongs to this mode, so the record
// must not mention one.
TEST(ApplyTextDiff, ErasesTheOldEndWithBackspacesAndTypesTheNewOne) {
    auto desktop = fieldAfter("hello world");
    const auto run =
        testing::runHelper(desktop, diffArguments("apply-text-diff", "hello world", "hello there"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(desktop.focus->value, "Note: hello there");
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside Lines{...} would otherwise split the macro's arguments.
    EXPECT_EQ(testing::describe(run.timeline),
              (presses(5, "51", "sleep") + Lines{"sleep"} + typed("there") +
               Lines{"sleep", "stdout", "stdout"}));
    EXPECT_EQ(run.standardOutput, keyEventRecord(5, 5, "key-event-diff", std::nullopt));
    EXPECT_EQ(run.standardError, "");
}

TEST(ApplyTextDiff, ChangesOnlyWhatDiffersInCharacters) {
    struct Case {
        std::string previous, next;
        Lines expected;
    };
    const std::vector<Case> cases = {
        // Canonically equal endings are not retyped.
        {"caf" + eAcute, "caf" + eCombiningAcute, Lines{"sleep", "sleep", "stdout", "stdout"}},
        // A thumbs up with its skin tone is one Backspace.
        {"a" + thumbsUpMedium, "a",
         Lines{"key 51 down", "key 51 up", "sleep", "sleep", "stdout", "stdout"}},
    };
    for (const auto& c : cases) {
        auto desktop = fieldAfter(c.previous);
        const auto run =
            testing::runHelper(desktop, diffArguments("apply-text-diff", c.previous, c.next));
        EXPECT_EQ(testing::describe(run.timeline), c.expected) << c.previous;
        // Compared by canonical equality because in the first case nothing is typed: the field
        // keeps its composed é while next holds the decomposed one, and a byte comparison would
        // fail.
        EXPECT_TRUE(text::canonicallyEqual(*desktop.focus->value, "Note: " + c.next));
    }
}

// A field that cannot be read back in an application whose editing units the desktop cannot tell,
// or one that publishes no text at all (whose units no desktop can tell, whatever it counts):
// Backspaces over a character of several code points might leave part of it, so the correction
// fails before anything is posted; other Backspaces are paced, since such applications may drop
// presses that come back to back.
TEST(ApplyTextDiff, AnUnreadableFieldOfUnknownUnitsTakesNoGamble) {
    struct Case {
        std::string previous, next;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"thumbs " + thumbsUpMedium, "thumbs", true},
        {"caf" + eCombiningAcute, "cafe", true},
        {"hello world", "hello", false},
        {"thumbs " + thumbsUpMedium + " up", "thumbs " + thumbsUpMedium + " down", false},
    };
    for (const bool toldUnknown : {true, false}) {
        for (const char* command : {"apply-text-diff", "apply-paste-diff"}) {
            for (const Case& c : cases) {
                auto desktop = fieldAfter(c.previous);
                desktop.focus->errors = {{"AXValue", -25204}};
                if (toldUnknown) {
                    platform::EditingUnits unknown;
                    unknown.known = false;
                    desktop.faults.reportedUnits = unknown;
                } else {
                    // Its own view: a code point per Backspace, where the desktop cannot see it.
                    desktop.focus->units.backspace = platform::TextUnit::codePoint;
                }
                const auto run =
                    testing::runHelper(desktop, diffArguments(command, c.previous, c.next));
                const Lines keys = testing::describe(run.timeline, {"key"});
                if (c.refused) {
                    EXPECT_EQ(run.status, 1) << c.previous;
                    EXPECT_EQ(run.standardError, "error: keyboard_event_unavailable\n");
                    EXPECT_EQ(keys, Lines{}) << c.previous;
                    EXPECT_EQ(*desktop.focus->value, "Note: " + c.previous);
                    continue;
                }
                EXPECT_EQ(run.status, 0) << command << " " << c.previous << run.standardError;
                EXPECT_TRUE(text::canonicallyEqual(*desktop.focus->value, "Note: " + c.next));
                // A wait after every Backspace, however few.
                const Lines lines = testing::describe(run.timeline);
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    if (lines[i] == "key 51 up") {
                        ASSERT_LT(i + 1, lines.size());
                        EXPECT_EQ(lines[i + 1], "sleep") << command << " " << c.previous;
                    }
                }
            }
        }
    }
}

TEST(ApplyPasteDiff, ErasesThenPastesTheNewEndAfterOneModifierWait) {
    auto desktop = fieldAfter("hello world");
    desktop.modifiers = {0x20000, 20};  // Shift held for 20 ms
    const auto run = testing::runHelper(
        desktop, diffArguments("apply-paste-diff", "hello world", "hello there"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(desktop.focus->value, "Note: hello there");
    // Nothing is posted while Shift is down: it would turn the Backspaces into selections.
    EXPECT_GE(testing::timeOfFirst(run.timeline, "key").value_or(0), 0.02);
    // The timeline is split at the first Backspace. Before it only sleeps may appear, in whatever
    // number, since the polling is pinned elsewhere. If no Backspace was posted, the second part
    // is empty and the comparison below fails.
    const Lines lines = testing::describe(run.timeline);
    const auto firstKey = std::find(lines.begin(), lines.end(), "key 51 down");
    EXPECT_TRUE(std::all_of(lines.begin(), firstKey, [](const auto& l) { return l == "sleep"; }));
    EXPECT_EQ(Lines(firstKey, lines.end()),
              (presses(5, "51", "sleep") +
               Lines{"sleep", "pasteboard clear", "pasteboard string public.utf8-plain-text=there",
                     "pasteboard string org.nspasteboard.source=com.example.kiv",
                     "pasteboard data org.nspasteboard.TransientType (0 bytes)", "sleep",
                     "key 55 down flags=0x100000 source=1", "key 9 down flags=0x100000 source=1",
                     "key 9 up flags=0x100000 source=1", "key 55 up source=1", "stdout", "stdout",
                     "sleep"}));
    // The wait is read from the output and then put back into the expected record, so that
    // comparison alone would accept a record without the field. The check for at least 20 closes
    // that gap, as a missing value counts as 0.
    const auto waitedMs = testing::recordInteger(run.standardOutput, "modifierWaitMs");
    EXPECT_GE(waitedMs.value_or(0), 20);
    EXPECT_EQ(run.standardOutput, keyEventRecord(5, 5, "key-event-paste-diff", waitedMs));
}

// With equal texts no key is posted and the pasteboard is left as it was. The record still carries
// a modifier wait of 0, because this command makes that check even when it has nothing to do.
TEST(ApplyPasteDiff, NothingToInsertStillAnswersAfterItsWaits) {
    auto desktop = fieldAfter("abc");
    const auto run = testing::runHelper(desktop, diffArguments("apply-paste-diff", "abc", "abc"));
    EXPECT_EQ(testing::describe(run.timeline),
              (Lines{"sleep", "sleep", "sleep", "stdout", "stdout"}));
    EXPECT_EQ(run.standardOutput, keyEventRecord(0, 0, "key-event-paste-diff", 0));
    EXPECT_EQ(desktop.focus->value, "Note: abc");
}

TEST(ApplyTextDiff, ATerminalInFrontGetsThePasteAndOneDiagnosticLine) {
    struct Case {
        std::optional<std::string> name, bundleIdentifier;
        std::vector<std::string> facts;
    };
    const std::vector<Case> cases = {
        {"kitty", std::nullopt, {"app=kitty", "bundle=<none>"}},
        {std::nullopt, "com.apple.Terminal", {"app=<none>", "bundle=com.apple.Terminal"}},
    };
    for (const auto& c : cases) {
        auto desktop = fieldAfter("ls -l");
        desktop.applications = {{501, c.name, c.bundleIdentifier}};
        const auto run =
            testing::runHelper(desktop, diffArguments("apply-text-diff", "ls -l", "ls -la"));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(testing::describe(run.timeline, {"stderr"}),
                  Lines{"stderr [text-diff] terminal-safe-paste-diff"});
        EXPECT_TRUE(testing::hasDiagnostic(run.standardError,
                                           "[text-diff] terminal-safe-paste-diff", c.facts));
        // "ls -l" is wholly contained in "ls -la", so nothing is erased and one character is
        // pasted.
        EXPECT_EQ(run.standardOutput, keyEventRecord(0, 1, "key-event-paste-diff", 0));
        EXPECT_EQ(desktop.focus->value, "Note: ls -la");
    }
}

// The waits both end corrections must make, with their durations: after the Backspaces (paced
// when more than four) and after typing; for the paste, the modifier wait first, the pause
// before the Backspaces, the pause after the pasteboard write and the paste's settle after the
// record. Nothing to erase or type still waits.
TEST(ApplyTextDiff, MandatedWaits) {
    struct Case {
        std::string command, previous, next;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"apply-text-diff", "hello world", "hello there",
         presses(5, "51", "sleep 0.004") + Lines{"sleep 0.05"} + typed("there") +
             Lines{"sleep 0.025", "stdout", "stdout"}},
        {"apply-text-diff", "caf" + eAcute, "caf" + eCombiningAcute,
         Lines{"sleep 0", "sleep 0.02", "stdout", "stdout"}},
        {"apply-text-diff", "a" + thumbsUpMedium, "a",
         Lines{"key 51 down", "key 51 up", "sleep 0.026", "sleep 0.02", "stdout", "stdout"}},
        {"apply-paste-diff", "abc", "abc",
         Lines{"sleep 0.05", "sleep 0", "sleep 0.03", "stdout", "stdout"}},
    };
    for (const Case& c : cases) {
        auto desktop = fieldAfter(c.previous);
        const auto run = testing::runHelper(desktop, diffArguments(c.command, c.previous, c.next));
        EXPECT_EQ(testing::describe(run.timeline, Detail::exact), c.expected)
            << c.command << " " << c.previous;
    }

    auto desktop = fieldAfter("hello world");
    desktop.modifiers = {0x20000, 20};  // Shift held for 20 ms: two polls
    const auto run = testing::runHelper(
        desktop, diffArguments("apply-paste-diff", "hello world", "hello there"));
    EXPECT_EQ(
        testing::describe(run.timeline, Detail::exact),
        ((Lines{"sleep 0.01", "sleep 0.01", "sleep 0.05"} + presses(5, "51", "sleep 0.004")) +
         Lines{"sleep 0.05", "pasteboard clear", "pasteboard string public.utf8-plain-text=there",
               "pasteboard string org.nspasteboard.source=com.example.kiv",
               "pasteboard data org.nspasteboard.TransientType (0 bytes)", "sleep 0.08",
               "key 55 down flags=0x100000 source=1", "key 9 down flags=0x100000 source=1",
               "key 9 up flags=0x100000 source=1", "key 55 up source=1", "stdout", "stdout",
               "sleep 0.07"}));
    EXPECT_EQ(run.standardOutput, keyEventRecord(5, 5, "key-event-paste-diff", 20));

    // The typed correction polls the same way before its first Backspace, and says so.
    desktop = fieldAfter("hello world");
    desktop.modifiers = {0x40000, 20};  // Control held for 20 ms: two polls
    const auto typed =
        testing::runHelper(desktop, diffArguments("apply-text-diff", "hello world", "hello there"));
    EXPECT_EQ(testing::describe(typed.timeline, {"sleep", "key 51"}, Detail::exact),
              (Lines{"sleep 0.01", "sleep 0.01"} + presses(5, "51", "sleep 0.004") +
               Lines{"sleep 0.05", "sleep 0.025"}));
    EXPECT_EQ(typed.standardOutput, keyEventRecord(5, 5, "key-event-diff", 20));
}

// What each command does when the desktop stops making keyboard events part way: the keystrokes
// already posted stay, nothing after the failure is posted, no record, one error line.
TEST(KeyboardFailure, LeavesExactlyTheKeystrokesPostedBeforeIt) {
    // Each command runs once without a fault to learn its key events, then once for every point at
    // which event creation can fail. Expected results are cut from that first run, so a new
    // command needs only a line in the table.
    struct Case {
        std::vector<std::string> arguments;
        std::string previous;  // what the field holds after "Note: " at the start
    };
    const std::vector<Case> cases = {
        {{"type-text", "--text-base64", base64("abð")}, ""},
        {{"paste-text", "--text-base64", base64("abc")}, ""},
        {{"paste-clipboard"}, ""},
        {diffArguments("apply-text-diff", "hello world", "hello there"), "hello world"},
        {diffArguments("apply-paste-diff", "hello world", "hello there"), "hello world"},
    };
    for (const auto& c : cases) {
        auto clean = fieldAfter(c.previous);
        // paste-clipboard brings no text of its own, so the pasteboard has to hold a string before
        // the run.
        clean.pasteboard = {{"public.utf8-plain-text", "clip", false}};
        const Lines cleanKeys =
            testing::describe(testing::runHelper(clean, c.arguments).timeline, {"key"});
        // created is the number of events that still succeed. It stops short of the full count,
        // because a run allowed all of its events would not fail.
        for (std::size_t created = 0; created < cleanKeys.size(); ++created) {
            auto desktop = fieldAfter(c.previous);
            desktop.pasteboard = clean.pasteboard;
            desktop.faults.keyboardEventsBeforeFailure = static_cast<std::int64_t>(created);
            const auto run = testing::runHelper(desktop, c.arguments);
            const std::string label = c.arguments[0] + " failing after " + std::to_string(created);
            EXPECT_EQ(run.status, 1) << label;
            EXPECT_EQ(run.standardOutput, "") << label;
            EXPECT_EQ(run.standardError, "error: keyboard_event_unavailable\n") << label;
            // Whole presses only: a press whose second event fails is not posted, and a paste
            // shortcut is posted whole or not at all.
            const Lines keys = testing::describe(run.timeline, {"key"});
            // A command whose last key line is the release of key 55 ends in a four-event paste
            // shortcut. For apply-paste-diff, with 10 Backspace events and 4 for the paste,
            // failing after 11, 12 or 13 must leave 10. Adding 4 to created, rather than
            // subtracting it from the size, keeps the unsigned arithmetic from wrapping on a short
            // list.
            const bool pasteFailed = !cleanKeys.empty() &&
                                     cleanKeys.back() == "key 55 up source=1" &&
                                     created + 4 > cleanKeys.size();
            // Outside the shortcut, an odd count means a key down was made but its key up was not,
            // so that press is dropped: failing after 3 events leaves 2.
            const std::size_t expectedCount =
                pasteFailed ? cleanKeys.size() - 4 : created - created % 2;
            EXPECT_EQ(keys, Lines(cleanKeys.begin(),
                                  cleanKeys.begin() + static_cast<std::ptrdiff_t>(expectedCount)))
                << label;
            // The run must end on output, so no sleep, key or pasteboard step may follow the error
            // line.
            EXPECT_TRUE(std::holds_alternative<platform::sim::Output>(run.timeline.back().event))
                << label;
        }
    }
}

}  // namespace
}  // namespace kiv
