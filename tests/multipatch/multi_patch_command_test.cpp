// "apply-text-multi-patch" from end to end: which strategy corrects the field, the record, the
// diagnostic lines, and the field afterwards. The waits of the command's own path (selecting to
// the start and pasting) are pinned in MandatedWaits; the strategies' own are in appliers_test.

#include <gtest/gtest.h>

#include "KivMacHelper/text/utf16.h"
#include "tests/support/diagnostics.h"
#include "tests/support/run_helper.h"
#include "tests/support/timeline_text.h"

namespace kiv {
namespace {

using Lines = std::vector<std::string>;
using testing::base64;
using testing::hasDiagnostic;

// A field that holds `before` and then the previous text, with the caret after it.
platform::sim::Desktop fieldAfter(const std::string& previous, const std::string& before = "") {
    platform::sim::Desktop desktop;
    desktop.focus->value = before + previous;
    // The caret is an empty range at the end, counted in UTF-16 units. Using the byte length would
    // put it too far right for non-ASCII text: "caf\xc3\xa9" has 5 bytes but 4 units.
    desktop.focus->selection = platform::Range{text::utf16Length(*desktop.focus->value), 0};
    return desktop;
}

// A field that neither lets its selection be written nor reports bounds: the accessibility
// cursor cannot drive it.
platform::sim::Desktop plainFieldAfter(const std::string& previous) {
    auto desktop = fieldAfter(previous);
    // Both limits are needed to reach keyboard navigation. With the selection unwritable but
    // bounds still reported, the command places the caret by clicking, as
    // ClickModeWhenOnlyBoundsAreReported shows.
    desktop.focus->settable = {"AXValue"};
    desktop.focus->boundsForRange = false;
    return desktop;
}

// Runs one correction against the given desktop and changes it in place, so a second call on the
// same desktop starts from the text, caret and faults the first one left. The texts travel as
// base64, which keeps line breaks, quotes and non-ASCII bytes out of the argument list.
testing::HelperRun correct(platform::sim::Desktop& desktop, const std::string& previous,
                           const std::string& next, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"apply-text-multi-patch", "--previous-text-base64",
                                          base64(previous), "--next-text-base64", base64(next)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return testing::runHelper(desktop, arguments);
}

// Builds the exact expected output, including spacing and key order, so tests compare it as a
// whole string. The modifierWaitMs line appears only when a value is passed, and 0 counts as a
// value: the paste strategies expect a line with 0, the cursor strategies expect no such line.
std::string record(const std::string& mode, std::int64_t deleted, std::int64_t inserted,
                   std::optional<std::int64_t> waitedMs = std::nullopt) {
    return "{\n  \"deletedCount\" : " + std::to_string(deleted) +
           ",\n  \"inserted\" : true,\n  \"insertedCount\" : " + std::to_string(inserted) +
           ",\n  \"mode\" : \"" + mode + "\"" +
           (waitedMs ? ",\n  \"modifierWaitMs\" : " + std::to_string(*waitedMs) : "") + "\n}\n";
}

// The two spellings of the last letter differ in bytes but are canonically equivalent, so there is
// nothing to correct. The mode then carries no strategy suffix and both counts are 0.
TEST(MultiPatchCommand, EqualTextsAnswerAtOnceAfterTheChecks) {
    auto desktop = fieldAfter("caf\xc3\xa9");
    const auto run = correct(desktop, "caf\xc3\xa9", "cafe\xcc\x81");
    EXPECT_EQ(run.standardOutput, record("key-event-multi-patch", 0, 0));
    EXPECT_EQ(run.timeline.size(), 2u);
}

// The text before the dictated part must not shift the edit: "Note: " takes 6 units and the
// previous text 11, hence cursorEnd=17. The cursor receives the merged window as a single patch (5
// deleted, 8 inserted for "the cats"), while the record still adds up the separate patches: 1 + 0
// deleted and 3 + 1 inserted.
TEST(MultiPatchCommand, TheAccessibilityCursorCorrectsTheWindowWhereverItIs) {
    auto desktop = fieldAfter("I saw a cat", "Note: ");
    const auto run = correct(desktop, "I saw a cat", "I saw the cats");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(desktop.focus->value, "Note: I saw the cats");
    EXPECT_EQ(run.standardOutput, record("key-event-multi-patch-ax", 1, 4));
    EXPECT_EQ(
        testing::describe(run.timeline, {"stderr"}),
        (Lines{"stderr [multi-patch] selection-window-coalesced", "stderr [axcursor] enter"}));
    EXPECT_TRUE(hasDiagnostic(run.standardError, "[multi-patch] selection-window-coalesced",
                              {"patches=2", "windowDeleted=5", "windowInserted=8"}));
    EXPECT_TRUE(hasDiagnostic(
        run.standardError, "[axcursor] enter",
        {"mode=key-event-multi-patch-ax", "patches=1", "prevNSLen=11", "cursorEnd=17"}));
}

// A window's text too long to type key by key is pasted into the span the accessibility cursor
// selected: of an 88 KiB replacement, no key is typed, and the field reads corrected at once. Up
// to the longest window typed, it is typed as before.
TEST(MultiPatchCommand, TheAccessibilityCursorPastesAWindowTooLongToType) {
    std::string words;
    while (words.size() < 88 * 1024) {
        words += "a long dictated sentence. ";
    }
    struct Case {
        std::string inserted;
        Lines keys;  // the key and pasteboard entries
    };
    const std::string typed(79, 'x');  // and the blank after it: 80 characters
    const std::vector<Case> cases = {
        {words,
         {"pasteboard clear", "pasteboard string", "pasteboard string", "pasteboard data", "key 55",
          "key 9", "key 9", "key 55"}},
        {typed, Lines(160, "key 0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inserted.size());
        auto desktop = fieldAfter("start end");
        const auto run = correct(desktop, "start end", "start " + c.inserted + " end");
        EXPECT_EQ(run.status, 0) << run.standardError;
        EXPECT_TRUE(desktop.focus->value == "start " + c.inserted + " end");
        EXPECT_EQ(run.standardOutput, record("key-event-multi-patch-ax", 0,
                                             static_cast<std::int64_t>(c.inserted.size()) + 1));
        Lines keys = testing::describe(run.timeline, {"key", "pasteboard"});
        for (std::string& line : keys) {
            line = line.substr(0, line.find(' ', line.find(' ') + 1));
        }
        EXPECT_EQ(keys, c.keys);
    }
}

// Dictation refines its text again and again; each correction expects the caret where the last one
// left it, at the end of the text. A caret left after a corrected span in the middle would put the
// next correction in the wrong place.
TEST(MultiPatchCommand, ChainedCorrectionsEachFindTheCaretAtTheEnd) {
    // The steps edit the middle, then the end, and the last one changes the first letter and the
    // end together, leaving its two texts without a common beginning.
    const std::vector<std::string> versions = {"hello there my friend", "hallo there my friend",
                                               "hallo where my friend", "hallo where my friends!",
                                               "Hallo where my friends"};
    // With both flags off the accessibility cursor does the work; clickMode alone leaves only
    // clicking. Navigation sets both limits itself, so it decides the strategy whatever clickMode
    // is.
    for (const bool clickMode : {false, true}) {
        for (const bool navigation : {false, true}) {
            auto desktop = fieldAfter(versions[0], "A long note written earlier: ");
            if (clickMode) {
                desktop.focus->settable = {"AXValue"};
            }
            if (navigation) {
                desktop.focus->settable = {"AXValue"};
                desktop.focus->boundsForRange = false;
            }
            // One desktop serves the whole chain, because the caret left by each step is the
            // starting point of the next. Building a new one per step would hide a misplaced
            // caret.
            for (std::size_t i = 1; i < versions.size(); ++i) {
                const auto run = correct(desktop, versions[i - 1], versions[i]);
                ASSERT_EQ(run.status, 0);
                EXPECT_EQ(desktop.focus->value, "A long note written earlier: " + versions[i])
                    << "click " << clickMode << " navigation " << navigation << " step " << i;
            }
        }
    }
}

// The only edit inserts the missing "l", so the record shows 0 deleted and 1 inserted.
TEST(MultiPatchCommand, ClickModeWhenOnlyBoundsAreReported) {
    auto desktop = fieldAfter("helo world");
    desktop.focus->settable = {"AXValue"};
    const auto run = correct(desktop, "helo world", "hello world");
    EXPECT_EQ(desktop.focus->value, "hello world");
    EXPECT_EQ(run.standardOutput, record("key-event-multi-patch-ax-click", 0, 1));
}

// The counts come from the separate patches, "wo" to "the" and "ld" to "e", giving 4 and 4. The
// merged window would give 5 and 5, since it also retypes the kept "r".
TEST(MultiPatchCommand, KeyboardNavigationWhenAccessibilityCannotPlaceTheCaret) {
    auto desktop = plainFieldAfter("hello world");
    const auto run = correct(desktop, "hello world", "hello there");
    EXPECT_EQ(desktop.focus->value, "hello there");
    EXPECT_EQ(run.standardOutput, record("key-event-multi-patch-keynav", 4, 4));
}

// A view of its own that shows neither its text nor its caret, and erases and moves over a code
// point per key: no arrow walks from a caret nobody saw. The end is retyped from the caret where
// Backspace is sure to erase what it counts, and the correction is refused, with nothing posted,
// where that end holds a character of several code points.
TEST(MultiPatchCommand, AFieldShowingNeitherTextNorCaretIsRetypedFromTheEndOrRefused) {
    const std::string thumbsUpMedium = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
    const std::string thumbsDownMedium = "\xf0\x9f\x91\x8e\xf0\x9f\x8f\xbd";
    struct Case {
        std::string previous, next;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"I saw a cat today", "I saw the cat today", false},
        {"ok " + thumbsUpMedium + " then hello", "ok " + thumbsUpMedium + " then hallo", false},
        {"thumbs " + thumbsUpMedium + " up", "thumbs " + thumbsDownMedium + " down", true},
        {"the quick fox", "a quick fox", false},
    };
    for (const Case& c : cases) {
        auto desktop = fieldAfter(c.previous);
        desktop.focus->errors = {{"AXValue", -25204}, {"AXSelectedTextRange", -25204}};
        desktop.focus->units = {platform::TextUnit::codePoint, platform::TextUnit::codePoint,
                                platform::TextUnit::codePoint};
        const auto run = correct(desktop, c.previous, c.next);
        const Lines arrows = testing::describe(run.timeline, {"key 123", "key 124"});
        EXPECT_EQ(arrows, Lines{}) << c.previous;
        if (c.refused) {
            EXPECT_EQ(run.status, 1) << c.previous;
            EXPECT_TRUE(
                run.standardError.ends_with("[keynav] no readable caret or text; declined\n"
                                            "error: keyboard_event_unavailable\n"))
                << run.standardError;
            EXPECT_EQ(testing::describe(run.timeline, {"key"}), Lines{});
            EXPECT_EQ(desktop.focus->value, c.previous);
            continue;
        }
        EXPECT_EQ(run.status, 0) << c.previous << run.standardError;
        EXPECT_EQ(desktop.focus->value, c.next) << c.previous;
    }
}

// The field supports the accessibility cursor, yet the terminal's bundle identifier takes
// precedence. The window spans positions 7 to 23 of the previous text, so it deletes 16 and
// inserts 18 with the two added letters. The paste diff replaces everything after the common "git
// com" instead: 25 - 7 = 18 deleted and 27 - 7 = 20 inserted.
TEST(MultiPatchCommand, ATerminalGetsThePasteDiffWhateverTheFallbackFlag) {
    for (const bool noDestructive : {false, true}) {
        auto desktop = fieldAfter("git comit -m 'fix' --amnd");
        desktop.applications = {{501, std::nullopt, std::nullopt}, {7, "Other", std::nullopt}};
        desktop.applications[0].bundleIdentifier = "com.googlecode.iterm2";
        std::vector<std::string> extra;
        if (noDestructive) {
            extra.push_back("--no-destructive-fallback");
        }
        const auto run =
            correct(desktop, "git comit -m 'fix' --amnd", "git commit -m 'fix' --amend", extra);
        EXPECT_EQ(testing::describe(run.timeline, {"stderr"}),
                  (Lines{"stderr [multi-patch] selection-window-coalesced",
                         "stderr [multi-patch] terminal-safe-paste-diff"}));
        EXPECT_TRUE(hasDiagnostic(run.standardError, "[multi-patch] selection-window-coalesced",
                                  {"patches=2", "windowDeleted=16", "windowInserted=18"}));
        EXPECT_TRUE(hasDiagnostic(run.standardError, "[multi-patch] terminal-safe-paste-diff",
                                  {"app=<none>", "bundle=com.googlecode.iterm2"}));
        EXPECT_EQ(run.standardOutput, record("key-event-paste-diff", 18, 20, 0));
        EXPECT_EQ(desktop.focus->value, "git commit -m 'fix' --amend");
    }
}

// A paste diff replaces everything after the common beginning. With no common beginning that is
// the whole text, 3 characters each way, although only the first one differs. When forbidden,
// navigation changes just that one, so the record says 1 and 1.
TEST(MultiPatchCommand, TextsWithNoCommonStartArePastedUnlessForbidden) {
    auto desktop = plainFieldAfter("abc");
    auto run = correct(desktop, "abc", "xbc");
    EXPECT_EQ(testing::describe(run.timeline, {"stderr"}),
              (Lines{"stderr [multi-patch] zero-prefix-paste-fallback"}));
    EXPECT_TRUE(hasDiagnostic(run.standardError, "[multi-patch] zero-prefix-paste-fallback",
                              {"prevChars=3", "nextChars=3", "patches=1"}));
    EXPECT_EQ(run.standardOutput, record("key-event-paste-diff", 3, 3, 0));
    EXPECT_EQ(desktop.focus->value, "xbc");

    desktop = plainFieldAfter("abc");
    run = correct(desktop, "abc", "xbc", {"--no-destructive-fallback"});
    EXPECT_EQ(run.standardOutput, record("key-event-multi-patch-keynav", 1, 1));
    EXPECT_EQ(desktop.focus->value, "xbc");
}

// Pins both sides of the limit: a window of 80 is still navigated, one of 81 is pasted. The pasted
// record says 82 because the closing ">" lies after the first difference and is replaced too,
// while large-window reports the window alone.
TEST(MultiPatchCommand, WindowsOfMoreThanEightyCharactersArePasted) {
    const std::string eighty(80, 'a');
    const std::string eightyOne(81, 'a');
    auto desktop = plainFieldAfter("<" + eighty + ">");
    auto run = correct(desktop, "<" + eighty + ">", "<" + std::string(80, 'b') + ">");
    EXPECT_EQ(run.standardOutput, record("key-event-multi-patch-keynav", 80, 80));

    desktop = plainFieldAfter("<" + eightyOne + ">");
    run = correct(desktop, "<" + eightyOne + ">", "<" + std::string(81, 'b') + ">");
    EXPECT_EQ(testing::describe(run.timeline, {"stderr"}), Lines{"stderr [multi-patch]"});
    EXPECT_TRUE(
        hasDiagnostic(run.standardError, "[multi-patch]", {"large-window=81", "paste-diff"}));
    EXPECT_EQ(run.standardOutput, record("key-event-paste-diff", 82, 82, 0));
    EXPECT_EQ(*desktop.focus->value, "<" + std::string(81, 'b') + ">");
}

TEST(MultiPatchCommand, ALongTailIsReplacedBySelectingToTheStartAndPasting) {
    // The tail after the common beginning ("x") has 201 UTF-16 units: select all and paste.
    const std::string previous = "x" + std::string(201, 'a');
    const std::string next = "x" + std::string(201, 'b');
    auto desktop = plainFieldAfter(previous);
    auto run = correct(desktop, previous, next);
    EXPECT_EQ(testing::describe(run.timeline, {"stderr", "key 115", "sleep", "key 9 down"}),
              (Lines{"sleep", "stderr [multi-patch] ax-shift-home",
                     "key 115 down flags=0x120000 source=1", "key 115 up flags=0x120000 source=1",
                     "sleep", "sleep", "key 9 down flags=0x100000 source=2"}));
    EXPECT_TRUE(
        hasDiagnostic(run.standardError, "[multi-patch] ax-shift-home", {"backspaces=201"}));
    // The counts are 202, not the 201 of the diagnostic line: selecting to the start also covers
    // the shared "x", so the whole next text is pasted.
    EXPECT_EQ(run.standardOutput, record("key-event-ax-shift-home", 202, 202, 0));
    EXPECT_EQ(desktop.focus->value, next);

    // Exactly 200 units, or a caret short of the end, take the paste diff. From a caret one short
    // of the end its Backspaces leave the last "a" behind, and the read-back says so.
    const std::string shorter = "x" + std::string(200, 'a');
    desktop = plainFieldAfter(shorter);
    run = correct(desktop, shorter, "x" + std::string(200, 'b'));
    EXPECT_EQ(run.standardOutput, record("key-event-paste-diff", 200, 200, 0));
    desktop = plainFieldAfter(previous);
    // The caret now stands at 201 of 202 units. Deleting 201 units from there takes the "x" as
    // well, so the field cannot end up equal to the next text.
    desktop.focus->selection->location -= 1;
    run = correct(desktop, previous, next);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        hasDiagnostic(run.standardError, "[multi-patch]", {"large-window=201", "paste-diff"}));
    EXPECT_TRUE(run.standardError.ends_with("\nerror: text_verification_failed\n"))
        << run.standardError;
    // A failed verification prints no record, so a caller cannot mistake the run for a completed
    // correction.
    EXPECT_EQ(run.standardOutput, "");
}

TEST(MultiPatchCommand, FailedNavigationSkipsOrRetypes) {
    // No keyboard event can be made: navigation fails at its first Shift+Left Arrow.
    auto desktop = plainFieldAfter("hello world");
    // With the fallback forbidden, failed navigation counts as a skip: status 0, a record with
    // zero counts and an untouched field. The ax-skip line still reports the 4 and 4 characters
    // that the correction would have changed.
    desktop.faults.keyboardEventsBeforeFailure = 0;
    auto run = correct(desktop, "hello world", "hello there", {"--no-destructive-fallback"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardOutput, record("key-event-multi-patch-ax-skip", 0, 0));
    EXPECT_EQ(
        testing::describe(run.timeline, {"stderr [multi-patch]"}),
        (Lines{"stderr [multi-patch] selection-window-coalesced", "stderr [multi-patch] ax-skip"}));
    EXPECT_TRUE(hasDiagnostic(run.standardError, "[multi-patch] selection-window-coalesced",
                              {"patches=2", "windowDeleted=5", "windowInserted=5"}));
    EXPECT_TRUE(hasDiagnostic(run.standardError, "[multi-patch] ax-skip",
                              {"prevNSLen=11", "totalDeleted=4", "totalInserted=4"}));
    EXPECT_EQ(desktop.focus->value, "hello world");

    // Allowed to retype, the retype fails too and the run reports it.
    run = correct(desktop, "hello world", "hello there");
    // This run reuses the desktop, whose text is unchanged and whose keyboard fault is still set.
    // Unlike the skip, it ends with status 1 and without a record.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_TRUE(run.standardError.ends_with("error: keyboard_event_unavailable\n"));
}

// The previous text has 4 + 1 + 2 + 1 + 1 = 9 UTF-16 units but only 5 characters. One character,
// the thumb with its skin tone, is deleted; the new thumb and "!" make 2 inserted. The keyboard
// fault is there to bring out the ax-skip line, which carries both kinds of count.
TEST(MultiPatchCommand, LinesCountCharactersOrUtf16AsTheirNamesSay) {
    const std::string previous = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd e\xcc\x81t\xc3\xa9";
    const std::string next = "\xf0\x9f\x91\x8e e\xcc\x81t\xc3\xa9!";
    auto desktop = plainFieldAfter(previous);
    desktop.faults.keyboardEventsBeforeFailure = 0;
    const auto run = correct(desktop, previous, next, {"--no-destructive-fallback"});
    EXPECT_TRUE(hasDiagnostic(run.standardError, "[multi-patch] ax-skip",
                              {"prevNSLen=9", "totalDeleted=1", "totalInserted=2"}));
}

// The waits of the command's own path, with their durations: the modifier wait before its first
// key, before and after selecting to the start with Shift+Command+Home, and after the pasteboard
// write that precedes the paste (which, unlike a paste diff's, is not followed by a settle).
TEST(MultiPatchCommand, MandatedWaits) {
    const std::string previous = "x" + std::string(201, 'a');
    const std::string next = "x" + std::string(201, 'b');
    auto desktop = plainFieldAfter(previous);
    const auto run = correct(desktop, previous, next);
    EXPECT_EQ(
        testing::describe(run.timeline, {"key", "sleep", "stdout"}, testing::Detail::exact),
        (Lines{"sleep 0.05", "key 115 down flags=0x120000 source=1",
               "key 115 up flags=0x120000 source=1", "sleep 0.06", "sleep 0.08",
               "key 55 down flags=0x100000 source=2", "key 9 down flags=0x100000 source=2",
               "key 9 up flags=0x100000 source=2", "key 55 up source=2", "stdout", "stdout"}));

    // A held modifier is waited for once, before the first way that posts keys; the record
    // counts that wait (the paste's own finds nothing held).
    desktop = plainFieldAfter(previous);
    desktop.modifiers = {0x40000, 20};  // Control held for 20 ms: two polls
    const auto held = correct(desktop, previous, next);
    EXPECT_EQ(testing::describe(held.timeline, {"sleep"}, testing::Detail::exact),
              (Lines{"sleep 0.01", "sleep 0.01", "sleep 0.05", "sleep 0.06", "sleep 0.08"}));
    EXPECT_EQ(held.standardOutput, record("key-event-ax-shift-home", 202, 202, 20));
}

}  // namespace
}  // namespace kiv
