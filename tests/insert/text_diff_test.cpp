// The single-span corrections: which end of the text changes, and how it is changed in the field.

#include "KivMacHelper/insert/text_diff.h"

#include <gtest/gtest.h>

#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"
#include "tests/support/run_helper.h"
#include "tests/support/timeline_text.h"

namespace kiv {
namespace {

using Lines = std::vector<std::string>;
using testing::base64;

const std::string thumbsUpMedium = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
const std::string eAcute = "\xc3\xa9";
const std::string eCombiningAcute = "e\xcc\x81";

TEST(EndOfText, SharedBeginningAndTheEndsOnEitherSide) {
    struct Case {
        std::string previous, next;
        std::int64_t prefix;
        std::string deleted, inserted;
    };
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
    EXPECT_EQ(insert::suffix("abc", -2), "abc");
    EXPECT_EQ(insert::suffix("abc", 4), "");
}

// A field that holds "Note: " and then the previous text, with the caret at the end.
platform::sim::Desktop fieldAfter(const std::string& previous) {
    platform::sim::Desktop desktop;
    desktop.focus->value = "Note: " + previous;
    desktop.focus->selection = platform::Range{text::utf16Length(*desktop.focus->value), 0};
    return desktop;
}

std::vector<std::string> diffArguments(const std::string& command, const std::string& previous,
                                       const std::string& next) {
    return {command, "--previous-text-base64", base64(previous), "--next-text-base64",
            base64(next)};
}

std::string keyEventRecord(std::int64_t deleted, std::int64_t inserted, const std::string& mode,
                           std::optional<std::int64_t> waitedMs) {
    return "{\n  \"deletedCount\" : " + std::to_string(deleted) +
           ",\n  \"inserted\" : true,\n  \"insertedCount\" : " + std::to_string(inserted) +
           ",\n  \"mode\" : \"" + mode + "\"" +
           (waitedMs ? ",\n  \"modifierWaitMs\" : " + std::to_string(*waitedMs) : "") + "\n}\n";
}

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

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ApplyTextDiff, ErasesTheOldEndWithBackspacesAndTypesTheNewOne) {
    auto desktop = fieldAfter("hello world");
    const auto run =
        testing::runHelper(desktop, diffArguments("apply-text-diff", "hello world", "hello there"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(desktop.focus->value, "Note: hello there");
    Lines typed;
    for (const char c : std::string("there")) {
        typed.push_back(std::string("key 0 down text=") + c);
        typed.push_back(std::string("key 0 up text=") + c);
    }
    EXPECT_EQ(testing::describe(run.timeline),
              (presses(5, "51", "sleep 0.004") + Lines{"sleep 0.05"} + typed +
               Lines{"sleep 0.025", "stdout", "stdout"}));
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
        {"caf" + eAcute, "caf" + eCombiningAcute,
         Lines{"sleep 0", "sleep 0.02", "stdout", "stdout"}},
        // A thumbs up with its skin tone is one Backspace.
        {"a" + thumbsUpMedium, "a",
         Lines{"key 51 down", "key 51 up", "sleep 0.026", "sleep 0.02", "stdout", "stdout"}},
    };
    for (const auto& c : cases) {
        auto desktop = fieldAfter(c.previous);
        const auto run =
            testing::runHelper(desktop, diffArguments("apply-text-diff", c.previous, c.next));
        EXPECT_EQ(testing::describe(run.timeline), c.expected) << c.previous;
        EXPECT_TRUE(text::canonicallyEqual(*desktop.focus->value, "Note: " + c.next));
    }
}

// A field that cannot be read back in an application whose editing units the desktop cannot tell:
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
    for (const char* command : {"apply-text-diff", "apply-paste-diff"}) {
        for (const Case& c : cases) {
            auto desktop = fieldAfter(c.previous);
            desktop.focus->errors = {{"AXValue", -25204}};
            platform::EditingUnits unknown;
            unknown.known = false;
            desktop.faults.reportedUnits = unknown;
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
            const Lines pacing = testing::describe(run.timeline, {"key 51 up", "sleep 0.015"});
            for (std::size_t i = 0; i + 1 < pacing.size(); i += 2) {
                EXPECT_EQ(pacing[i], "key 51 up");
                EXPECT_EQ(pacing[i + 1], "sleep 0.015");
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
    EXPECT_EQ(
        testing::describe(run.timeline),
        ((Lines{"sleep 0.01", "sleep 0.01", "sleep 0.05"} + presses(5, "51", "sleep 0.004")) +
         Lines{"sleep 0.05", "pasteboard clear", "pasteboard string public.utf8-plain-text=there",
               "pasteboard string org.nspasteboard.source=com.example.kiv",
               "pasteboard data org.nspasteboard.TransientType (0 bytes)", "sleep 0.08",
               "key 55 down flags=0x100000 source=1", "key 9 down flags=0x100000 source=1",
               "key 9 up flags=0x100000 source=1", "key 55 up source=1", "stdout", "stdout",
               "sleep 0.07"}));
    EXPECT_EQ(run.standardOutput, keyEventRecord(5, 5, "key-event-paste-diff", 20));
}

TEST(ApplyPasteDiff, NothingToInsertStillAnswersAfterItsWaits) {
    auto desktop = fieldAfter("abc");
    const auto run = testing::runHelper(desktop, diffArguments("apply-paste-diff", "abc", "abc"));
    EXPECT_EQ(testing::describe(run.timeline),
              (Lines{"sleep 0.05", "sleep 0", "sleep 0.03", "stdout", "stdout"}));
    EXPECT_EQ(run.standardOutput, keyEventRecord(0, 0, "key-event-paste-diff", 0));
    EXPECT_EQ(desktop.focus->value, "Note: abc");
}

TEST(ApplyTextDiff, ATerminalInFrontGetsThePasteAndOneDiagnosticLine) {
    struct Case {
        std::optional<std::string> name, bundleIdentifier;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"kitty", std::nullopt, "[text-diff] terminal-safe-paste-diff app=kitty bundle=<none>\n"},
        {std::nullopt, "com.apple.Terminal",
         "[text-diff] terminal-safe-paste-diff app=<none> bundle=com.apple.Terminal\n"},
    };
    for (const auto& c : cases) {
        auto desktop = fieldAfter("ls -l");
        desktop.applications = {{501, c.name, c.bundleIdentifier}};
        const auto run =
            testing::runHelper(desktop, diffArguments("apply-text-diff", "ls -l", "ls -la"));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standardError, c.line);
        EXPECT_EQ(run.standardOutput, keyEventRecord(0, 1, "key-event-paste-diff", 0));
        EXPECT_EQ(desktop.focus->value, "Note: ls -la");
    }
}

// What each command does when the desktop stops making keyboard events part way: the keystrokes
// already posted stay, nothing after the failure is posted, no record, one error line.
TEST(KeyboardFailure, LeavesExactlyTheKeystrokesPostedBeforeIt) {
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
        clean.pasteboard = {{"public.utf8-plain-text", "clip", false}};
        const Lines cleanKeys =
            testing::describe(testing::runHelper(clean, c.arguments).timeline, {"key"});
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
            const bool pasteFailed = !cleanKeys.empty() &&
                                     cleanKeys.back() == "key 55 up source=1" &&
                                     created + 4 > cleanKeys.size();
            const std::size_t expectedCount =
                pasteFailed ? cleanKeys.size() - 4 : created - created % 2;
            EXPECT_EQ(keys, Lines(cleanKeys.begin(),
                                  cleanKeys.begin() + static_cast<std::ptrdiff_t>(expectedCount)))
                << label;
            EXPECT_TRUE(std::holds_alternative<platform::sim::Output>(run.timeline.back().event))
                << label;
        }
    }
}

}  // namespace
}  // namespace kiv
