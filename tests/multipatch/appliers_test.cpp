// The three ways of applying patches to the simulated text field: keyboard navigation, the
// accessibility cursor (selection and click modes) and retyping. Each test states the field
// before, the diagnostic lines, the keystrokes and where the waits fall, and the field after; how
// long each wait lasts is pinned once per strategy, in its MandatedWaits test.

#include <gtest/gtest.h>

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/multipatch/ax_cursor.h"
#include "KivMacHelper/multipatch/compute_multi_patches.h"
#include "KivMacHelper/multipatch/keyboard_nav.h"
#include "KivMacHelper/multipatch/retype.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "KivMacHelper/text/utf16.h"
#include "tests/support/answer.h"
#include "tests/support/diagnostics.h"
#include "tests/support/timeline_text.h"

namespace kiv::multipatch {
namespace {

using Lines = std::vector<std::string>;
using platform::Range;
using testing::Detail;
using testing::hasDiagnostic;

// Two code points that form one character. Character, code point, UTF-16 unit and byte counts are
// 1, 2, 4 and 8, so a strategy that counts in the wrong one presses a visibly different number of
// keys.
const std::string thumbsUpMedium = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";  // 1 character, 4 units
const std::string eCombiningAcute = "e\xcc\x81";                        // 1 character, 2 units

// Joins expected timelines so that they read in the order of events. `Lines` is a plain standard
// vector, so the operator is found only from code inside this namespace.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A count of 0 gives no lines, like an arrow run that has no distance to cover.
Lines repeated(int count, const Lines& lines) {
    Lines all;
    for (int i = 0; i < count; ++i) {
        all = all + lines;
    }
    return all;
}

// The events for typed text: each character is one press and release carrying the whole character,
// with no wait in between. The elements are strings because one character may take several bytes.
Lines typed(const std::vector<std::string>& characters) {
    Lines lines;
    for (const auto& c : characters) {
        lines = lines + Lines{"key 0 down text=" + c, "key 0 up text=" + c};
    }
    return lines;
}

// The lines without the numbers of their private event sources.
Lines withoutSources(const Lines& lines) {
    // Cuts at " source=" with its leading space. That space keeps "pasteboard string
    // org.nspasteboard.source=..." whole, and a line without the suffix is kept entirely, because
    // a failed search gives the largest length.
    Lines stripped;
    for (const auto& line : lines) {
        stripped.push_back(line.substr(0, line.find(" source=")));
    }
    return stripped;
}

// A simulated desktop whose field holds `before` followed by `previous`, the caret after it.
class Applier : public ::testing::Test {
protected:
    // `before` stands for text that was in the field already, and `previous` is the part the
    // patches refer to. The caret is set in UTF-16 units, as accessibility counts. The timeline is
    // not cleared, so a second call within a test adds to the first one's entries.
    void setField(const std::string& previousText, const std::string& before = "") {
        previous = previousText;
        desktop.focus->value = before + previous;
        desktop.focus->selection = Range{text::utf16Length(*desktop.focus->value), 0};
    }
    // No prefixes means every entry, diagnostic lines included, so comparing that list also fixes
    // where the diagnostics fall between the keystrokes.
    Lines timeline(const std::vector<std::string>& prefixes = {},
                   Detail detail = Detail::facts) const {
        return prefixes.empty() ? testing::describe(simulated.timeline(), detail)
                                : testing::describe(simulated.timeline(), prefixes, detail);
    }
    // Everything from timeline entry `first` on but the diagnostic lines, each wait with its
    // duration: what a MandatedWaits test pins.
    Lines waitsAndEventsSince(std::size_t first) const {
        // `first` must come from `entries()` before the run of interest. The tail is copied into a
        // timeline of its own, so an earlier run in the same test does not show up in the expected
        // lines.
        const auto& all = simulated.timeline();
        return testing::describe(
            platform::sim::Timeline(all.begin() + static_cast<std::ptrdiff_t>(first), all.end()),
            {"key", "mouse", "sleep", "set", "pasteboard", "stdout"}, Detail::exact);
    }
    std::size_t entries() const { return simulated.timeline().size(); }
    std::string diagnostics() const { return simulated.standardError(); }
    platform::Element focus() { return context::focusedElement(simulated); }

    // What a strategy did, as the tests read it.
    struct Result {
        // A strategy that declines leaves `applied` false and `mode` empty, which tells the caller
        // to try something else.
        bool applied = false;
        std::string mode;
    };
    static Result resultOf(const StrategyOutcome& outcome) {
        return {outcome.kind == StrategyOutcome::Kind::applied, outcome.mode};
    }
    Result navigate(std::string_view text, const std::vector<MultiPatch>& patches) {
        StrategyRun run(platform);
        return resultOf(applyMultiPatchWithKeyboardNav(run, answer, text, patches, true));
    }
    Result placeCursor(const std::vector<MultiPatch>& patches) {
        StrategyRun run(platform);
        return resultOf(applyMultiPatchWithAXCursor(run, answer, previous, patches, focus()));
    }

    std::string previous;
    // The next members depend on their order: the simulation is built on this desktop, and the
    // platform and the answer on the simulation. Tests change the desktop after that and read the
    // field from it afterwards, so the simulation has to work on this very object.
    platform::sim::Desktop desktop;
    platform::sim::SimulatedDesktop simulated{desktop};
    // Named like the namespace. `platform::` still finds the namespace, since a name in front of
    // :: is looked up only among namespaces and types.
    platform::Platform platform = simulated.platform();
    report::Answer answer = testing::answerTo(simulated);
};

// ---- keyboard navigation

using KeyboardNav = Applier;

// An empty patch list counts as applied, not as declined, and leaves no trace at all: no key, no
// wait and no diagnostic line.
TEST_F(KeyboardNav, NothingToApplyPostsNothing) {
    setField("hello");
    EXPECT_TRUE(navigate(previous, {}).applied);
    EXPECT_EQ(timeline(), Lines{});
}

TEST_F(KeyboardNav, TwoPatchesBecomeOneSelectedAndTypedWindow) {
    setField("hello world");
    // The patches are merged into one window, "world" to "there", so the text is selected and
    // typed once. The window ends at the caret, which is why there is no walk before the selection
    // and none back after it.
    EXPECT_TRUE(navigate(previous, computeMultiPatches(previous, "hello there")).applied);
    const Lines shiftLeft = {"key 123 down flags=0x20000", "key 123 up flags=0x20000", "sleep"};
    Lines expected = {"stderr [keynav] coalesced", "stderr [keynav] enter"};
    expected = expected + repeated(5, shiftLeft) + Lines{"sleep"} +
               typed({"t", "h", "e", "r", "e"}) + Lines{"sleep"};
    EXPECT_EQ(withoutSources(timeline()), expected);
    EXPECT_TRUE(hasDiagnostic(diagnostics(), "[keynav] coalesced",
                              {"patches=2", "windowDeleted=5", "windowInserted=5"}));
    // This line still counts the two original patches, even though they have been merged by then.
    EXPECT_TRUE(
        hasDiagnostic(diagnostics(), "[keynav] enter", {"prevNSLen=11", "selLen=0", "patches=2"}));
    EXPECT_EQ(desktop.focus->value, "hello there");
}

TEST_F(KeyboardNav, AnInsertionWalksLeftToItsPlace) {
    setField("hello world");
    // The first number of a patch is how many characters it deletes and the last is where that
    // span ends in the old text, counted in characters. Here nothing is deleted at 5, and from the
    // caret at 11 that takes 11 - 5 = 6 presses of Left.
    EXPECT_TRUE(navigate(previous, {{0, ",", 6, 5}}).applied);
    EXPECT_EQ(
        withoutSources(timeline({"key 123 down", "key 124 down", "sleep", "key 0 down"})),
        (repeated(6, {"key 123 down", "sleep"}) + Lines{"sleep", "key 0 down text=,", "sleep"} +
         // then back past " world" to the end, where the next correction expects it
         repeated(6, {"key 124 down", "sleep"}) + Lines{"sleep"}));
    EXPECT_EQ(desktop.focus->value, "hello, world");
    EXPECT_EQ(desktop.focus->selection, (Range{12, 0}));
}

TEST_F(KeyboardNav, ArrowPressesCountCharactersNotUtf16Units) {
    // Between the span and the caret: a space, a thumbs up with skin tone, a space, e with a
    // combining accent and "!": 5 characters but 9 UTF-16 units. Pressing Left once per unit
    // would run past the span and replace the wrong text.
    setField("x " + thumbsUpMedium + " " + eCombiningAcute + "!");
    // The field has 6 characters and the span ends at 1, so 5 presses lead there and 5 back. That
    // is more than four, so each press has its own wait, with one more after the run. The single
    // Shift+Left has only the wait after its run, and the "sleep" behind it follows the typed "y",
    // whose keys this filter leaves out.
    EXPECT_TRUE(navigate(previous, {{1, "y", 1, 1}}).applied);
    EXPECT_EQ(withoutSources(timeline({"key 123 down", "key 124 down", "sleep"})),
              (repeated(5, {"key 123 down", "sleep"}) + Lines{"sleep"} +
               Lines{"key 123 down flags=0x20000", "sleep", "sleep"} +
               repeated(5, {"key 124 down", "sleep"}) + Lines{"sleep"}));
    EXPECT_EQ(desktop.focus->value, "y " + thumbsUpMedium + " " + eCombiningAcute + "!");
    // The caret is in UTF-16 units again: 10, the same length as before, because one unit was
    // replaced by one.
    EXPECT_EQ(desktop.focus->selection, (Range{10, 0}));
    // The selected span is one character however many units it has.
    setField("a" + thumbsUpMedium + "b");
    // The old text is 3 characters but 6 units. One Left passes "b" and one Shift+Left takes the
    // whole emoji, where four presses would have run into the "a".
    EXPECT_TRUE(navigate(previous, {{1, "c", 2, 2}}).applied);
    EXPECT_EQ(desktop.focus->value, "acb");
}

TEST_F(KeyboardNav, ReplacementsOfNineOrMoreCharactersArePasted) {
    setField("the cat sat");
    // "elephant!" has exactly 9 characters, the shortest that is pasted. The span "cat" ends at 7
    // of 11, so 4 presses go left, and 4 go back: the way back depends on the text after the span,
    // not on the length of the replacement.
    EXPECT_TRUE(navigate(previous, {{3, "elephant!", 7, 7}}).applied);
    EXPECT_EQ(withoutSources(timeline({"pasteboard string public", "sleep", "key"})),
              (repeated(4, {"key 123 down", "key 123 up"}) + Lines{"sleep"} +
               repeated(3, {"key 123 down flags=0x20000", "key 123 up flags=0x20000"}) +
               Lines{"sleep", "pasteboard string public.utf8-plain-text=elephant!", "sleep",
                     "key 55 down flags=0x100000", "key 9 down flags=0x100000",
                     "key 9 up flags=0x100000", "key 55 up", "sleep"} +
               repeated(4, {"key 124 down", "key 124 up"}) + Lines{"sleep"}));
    EXPECT_EQ(desktop.focus->value, "the elephant! sat");
}

TEST_F(KeyboardNav, ADeletionSelectsTheSpanAndPressesForwardDelete) {
    setField("the cat sat");
    // The span of 4 characters ends at 8, so it is "cat " with its space. From 11 that takes 3
    // presses of Left and 4 of Shift+Left. One Forward Delete then removes the selection, however
    // long it is.
    EXPECT_TRUE(navigate(previous, {{4, "", 4, 8}}).applied);
    EXPECT_EQ(withoutSources(timeline({"key", "sleep"})),
              (repeated(3, {"key 123 down", "key 123 up"}) + Lines{"sleep"} +
               repeated(4, {"key 123 down flags=0x20000", "key 123 up flags=0x20000"}) +
               Lines{"sleep", "key 117 down", "key 117 up", "sleep"} +
               repeated(3, {"key 124 down", "key 124 up"}) + Lines{"sleep"}));
    EXPECT_EQ(desktop.focus->value, "the sat");
}

TEST_F(KeyboardNav, ASelectionIsCollapsedFirstAndAMissingOneIsReported) {
    setField("hello world");
    desktop.focus->selection = Range{8, 3};
    EXPECT_TRUE(navigate(previous, {{1, "W", 7, 7}}).applied);
    const Lines lines = timeline();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(
        Lines(lines.begin(), lines.begin() + 4),
        (Lines{"key 124 down source=1", "key 124 up source=1", "sleep", "stderr [keynav] enter"}));
    EXPECT_TRUE(hasDiagnostic(diagnostics(), "[keynav] enter", {"selLen=3", "patches=1"}));
    EXPECT_EQ(desktop.focus->value, "hello World");

    platform::sim::Desktop blind;
    blind.focus->value = "ab";
    blind.focus->selection.reset();
    platform::sim::SimulatedDesktop blindDesktop(blind);
    auto blindPlatform = blindDesktop.platform();
    auto blindAnswer = testing::answerTo(blindDesktop);
    StrategyRun blindRun(blindPlatform);
    EXPECT_EQ(
        applyMultiPatchWithKeyboardNav(blindRun, blindAnswer, "ab", {{1, "c", 2, 2}}, true).kind,
        StrategyOutcome::Kind::applied);
    EXPECT_EQ(testing::describe(blindDesktop.timeline(), {"stderr"}),
              (Lines{"stderr [keynav] no usable AX selection; assuming cursor at text end",
                     "stderr [keynav] enter"}));
    EXPECT_TRUE(hasDiagnostic(blindDesktop.standardError(), "[keynav] enter",
                              {"prevNSLen=2", "selLen=-1"}));
}

// A field that tells neither its caret nor, afterwards, its text: arrows would walk from a caret
// nobody saw, with nothing to show where they went. Nothing is posted.
TEST_F(KeyboardNav, AFieldWithoutCaretOrTextIsDeclinedUntouched) {
    for (const bool focused : {true, false}) {
        platform::sim::Desktop unread;
        if (focused) {
            unread.focus->value.reset();
            unread.focus->selection.reset();
        } else {
            unread.focus.reset();
        }
        platform::sim::SimulatedDesktop sim(unread);
        auto p = sim.platform();
        auto a = testing::answerTo(sim);
        StrategyRun run(p);
        EXPECT_EQ(applyMultiPatchWithKeyboardNav(run, a, "ab", {{1, "c", 2, 2}}, false).kind,
                  StrategyOutcome::Kind::declined)
            << focused;
        EXPECT_EQ(testing::describe(sim.timeline(), {"key", "stderr"}),
                  (Lines{"stderr [keynav] no readable caret or text; declined"}))
            << focused;
    }
}

// The waits keyboard navigation must make, with their durations: after each press of an arrow run
// longer than four presses and after the run, after typing the window's new text, before and
// after a paste, after Forward Delete, and after collapsing a selection.
TEST_F(KeyboardNav, MandatedWaits) {
    struct Case {
        std::string label, field;
        Range selection;
        std::vector<MultiPatch> patches;
        Lines expected;
    };
    const Lines typedThere = typed({"t", "h", "e", "r", "e"});
    const std::vector<Case> cases = {
        {"select and type",
         "hello world",
         {11, 0},
         computeMultiPatches("hello world", "hello there"),
         repeated(5, {"key 123 down flags=0x20000", "key 123 up flags=0x20000", "sleep 0.003"}) +
             Lines{"sleep 0.035"} + typedThere + Lines{"sleep 0.07"}},
        {"walk left, insert, walk back",
         "hello world",
         {11, 0},
         {{0, ",", 6, 5}},
         repeated(6, {"key 123 down", "key 123 up", "sleep 0.003"}) +
             Lines{"sleep 0.038", "key 0 down text=,", "key 0 up text=,", "sleep 0.054"} +
             repeated(6, {"key 124 down", "key 124 up", "sleep 0.003"}) + Lines{"sleep 0.038"}},
        {"paste",
         "the cat sat",
         {11, 0},
         {{3, "elephant!", 7, 7}},
         repeated(4, {"key 123 down", "key 123 up"}) + Lines{"sleep 0.032"} +
             repeated(3, {"key 123 down flags=0x20000", "key 123 up flags=0x20000"}) +
             Lines{"sleep 0.029", "pasteboard clear",
                   "pasteboard string public.utf8-plain-text=elephant!",
                   "pasteboard string org.nspasteboard.source=com.example.kiv",
                   "pasteboard data org.nspasteboard.TransientType (0 bytes)", "sleep 0.06",
                   "key 55 down flags=0x100000", "key 9 down flags=0x100000",
                   "key 9 up flags=0x100000", "key 55 up", "sleep 0.086"} +
             repeated(4, {"key 124 down", "key 124 up"}) + Lines{"sleep 0.032"}},
        {"forward delete",
         "the cat sat",
         {11, 0},
         {{4, "", 4, 8}},
         repeated(3, {"key 123 down", "key 123 up"}) + Lines{"sleep 0.029"} +
             repeated(4, {"key 123 down flags=0x20000", "key 123 up flags=0x20000"}) +
             Lines{"sleep 0.032", "key 117 down", "key 117 up", "sleep 0.04"} +
             repeated(3, {"key 124 down", "key 124 up"}) + Lines{"sleep 0.029"}},
        {"collapse a selection first",
         "hello world",
         {8, 3},
         {{1, "W", 7, 7}},
         Lines{"key 124 down", "key 124 up", "sleep 0.04"} +
             repeated(4, {"key 123 down", "key 123 up"}) + Lines{"sleep 0.032"} +
             Lines{"key 123 down flags=0x20000", "key 123 up flags=0x20000", "sleep 0.023",
                   "key 0 down text=W", "key 0 up text=W", "sleep 0.054"} +
             repeated(4, {"key 124 down", "key 124 up"}) + Lines{"sleep 0.032"}},
    };
    for (const Case& c : cases) {
        platform::sim::Desktop field;
        field.focus->value = c.field;
        field.focus->selection = c.selection;
        platform::sim::SimulatedDesktop sim(field);
        auto p = sim.platform();
        auto a = testing::answerTo(sim);
        StrategyRun run(p);
        EXPECT_EQ(applyMultiPatchWithKeyboardNav(run, a, c.field, c.patches, true).kind,
                  StrategyOutcome::Kind::applied)
            << c.label;
        EXPECT_EQ(withoutSources(testing::describe(
                      sim.timeline(), {"key", "sleep", "pasteboard", "stdout"}, Detail::exact)),
                  c.expected)
            << c.label;
    }
}

// ---- accessibility cursor

using AXCursor = Applier;

TEST_F(AXCursor, SelectionModeSelectsTheSpanInTheFieldAndTypesThere) {
    // The caret is at 17 and the previous text has 11 units, so that text begins at 17 - 11 = 6.
    // The patched character covers 6 to 7 within it, which makes {12, 1} in the field.
    setField("hello world", "Note: ");
    const auto result = placeCursor({{1, "W", 7, 7}});
    EXPECT_TRUE(result.applied);
    EXPECT_EQ(result.mode, "key-event-multi-patch-ax");
    // The first write puts the caret where it already is. It changes nothing, but shows whether
    // the field accepts a selection at all before any text is touched.
    EXPECT_EQ(timeline(), (Lines{"set AXSelectedTextRange={17,0} -> 0", "stderr [axcursor] enter",
                                 "set AXSelectedTextRange={12,1} -> 0", "sleep",
                                 "key 0 down text=W", "key 0 up text=W", "sleep",
                                 // the caret back at the end of the corrected text
                                 "set AXSelectedTextRange={17,0} -> 0", "sleep"}));
    EXPECT_TRUE(hasDiagnostic(
        diagnostics(), "[axcursor] enter",
        {"mode=key-event-multi-patch-ax", "patches=1", "prevNSLen=11", "cursorEnd=17"}));
    EXPECT_EQ(desktop.focus->value, "Note: hello World");
}

TEST_F(AXCursor, PureInsertionsAndDeletions) {
    setField("hello world", "Note: ");
    EXPECT_TRUE(placeCursor({{0, ",", 6, 5}}).applied);
    EXPECT_EQ(desktop.focus->value, "Note: hello, world");

    setField("hello, world", "Note: ");
    EXPECT_TRUE(placeCursor({{1, "", 5, 6}}).applied);
    // The timeline holds both runs. The insertion places an empty selection at 6 + 5 = 11 and
    // leaves the caret at 18, and the deletion selects one unit at the same place, presses Forward
    // Delete and returns to 17. The two writes of {18,0} in a row are the end of the first run and
    // the trial write of the second.
    EXPECT_EQ(timeline({"set", "key", "sleep"}),
              (Lines{"set AXSelectedTextRange={17,0} -> 0", "set AXSelectedTextRange={11,0} -> 0",
                     "sleep", "key 0 down text=,", "key 0 up text=,", "sleep",
                     "set AXSelectedTextRange={18,0} -> 0", "sleep",
                     "set AXSelectedTextRange={18,0} -> 0", "set AXSelectedTextRange={11,1} -> 0",
                     "sleep", "key 117 down source=1", "key 117 up source=1", "sleep",
                     "set AXSelectedTextRange={17,0} -> 0", "sleep"}));
    EXPECT_EQ(desktop.focus->value, "Note: hello world");
}

TEST_F(AXCursor, DeclinesWithoutALineWhenTheFieldCannotBeDriven) {
    setField("hello world", "Note: ");
    // The previous text has 11 units, so with the caret at 10 it would have to begin at -1.
    desktop.focus->selection = Range{10, 0};  // less text before the caret than was inserted
    EXPECT_FALSE(placeCursor({{1, "W", 7, 7}}).applied);

    // Without a selection there is no telling where the previous text begins.
    desktop.focus->selection.reset();
    EXPECT_FALSE(placeCursor({{1, "W", 7, 7}}).applied);

    desktop.focus->selection = Range{17, 0};
    // The selection cannot be written, so only clicking is left, and that needs the bounds of a
    // character, which the next line takes away as well.
    desktop.focus->settable = {"AXValue"};
    desktop.focus->boundsForRange = false;
    const auto result = placeCursor({{1, "W", 7, 7}});
    EXPECT_FALSE(result.applied);
    EXPECT_EQ(result.mode, "");
    // Covers all three attempts. Declining has to leave the field and the diagnostics as they
    // were, so that another strategy can start from the same state. The trial write of the
    // selection may have happened, which is why "set" is not in the filter.
    EXPECT_EQ(timeline({"stderr", "key"}), Lines{});
    EXPECT_EQ(desktop.focus->value, "Note: hello world");
}

TEST_F(AXCursor, ASelectionCountsAsEndingThePreviousText) {
    setField("hello world", "Note: ");
    // The selection ends at 12 + 5 = 17, and the start of the previous text is counted back from
    // there: 17 - 11 = 6. Counting from the selection's start would give 1 and put the "H" into
    // "Note: ".
    desktop.focus->selection = Range{12, 5};
    EXPECT_TRUE(placeCursor({{1, "H", 1, 1}}).applied);
    EXPECT_EQ(desktop.focus->value, "Note: Hello world");
}

TEST_F(AXCursor, ClickModeClicksInsideACharacterAndSelectsWithShiftRight) {
    // The field does not let its selection be written but reports where its characters are:
    // character i spans x 100 + 8i to 108 + 8i, y 200 to 218.
    setField("a" + thumbsUpMedium + "c", "> ");
    desktop.focus->settable = {"AXValue"};
    // In the field the emoji begins at unit 3, after "> a", so it starts at x = 100 + 24 = 124.
    // The click goes one point inside that edge and to the middle of the height, 125,209, which
    // puts the caret in front of the emoji.
    const auto result = placeCursor({{1, "b", 2, 2}});
    EXPECT_TRUE(result.applied);
    EXPECT_EQ(result.mode, "key-event-multi-patch-ax-click");
    // The refused trial write is what leads to click mode. One Shift+Right takes the whole emoji,
    // and since the caret cannot be written back either, one plain Right walks past "c" to the
    // end. The click, the selecting run and the last run each have an event source of their own.
    EXPECT_EQ(timeline(),
              (Lines{"set AXSelectedTextRange={8,0} -> -25205", "stderr [axcursor] enter",
                     "mouse 1 at 125,209 source=1", "mouse 2 at 125,209 source=1", "sleep",
                     "key 124 down flags=0x20000 source=2", "key 124 up flags=0x20000 source=2",
                     "sleep", "key 0 down text=b", "key 0 up text=b", "sleep",
                     "key 124 down source=3", "key 124 up source=3", "sleep"}));
    EXPECT_TRUE(hasDiagnostic(
        diagnostics(), "[axcursor] enter",
        {"mode=key-event-multi-patch-ax-click", "patches=1", "prevNSLen=6", "cursorEnd=8"}));
    EXPECT_EQ(desktop.focus->value, "> abc");
    // "> abc" is 5 units long, so the caret stands at the end, as it does after the other
    // strategies.
    EXPECT_EQ(desktop.focus->selection, (Range{5, 0}));
}

TEST_F(AXCursor, ClickModeAppendsAfterTheLastCharacter) {
    setField("abc", "> ");
    // Nothing can be written here, not even the value. Click mode does not need it, since the text
    // arrives as keystrokes.
    desktop.focus->settable = {};
    EXPECT_TRUE(placeCursor({{0, "d", 4, 3}}).applied);
    // No character follows the insertion, so there is no left edge to click. The click goes just
    // inside the right edge of the last one: "c" is unit 4, from 132 to 140, hence 139.
    EXPECT_EQ(timeline({"mouse 1"}), (Lines{"mouse 1 at 139,209 source=1"}));
    EXPECT_EQ(desktop.focus->value, "> abcd");
}

// The waits the accessibility cursor must make, with their durations: after selecting a span or
// clicking into it, after the Shift+Right Arrow run that selects from the click, after typing,
// after Forward Delete, and after putting the caret back at the end.
TEST_F(AXCursor, MandatedWaits) {
    setField("hello world", "Note: ");
    EXPECT_TRUE(placeCursor({{1, "W", 7, 7}}).applied);
    // Setting the selection has a flat wait of 30 ms before and after the edit. Typing one
    // character takes 17 ms here, against 54 ms in keyboard navigation, so the two strategies must
    // not share that figure.
    EXPECT_EQ(waitsAndEventsSince(0),
              (Lines{"set AXSelectedTextRange={17,0} -> 0", "set AXSelectedTextRange={12,1} -> 0",
                     "sleep 0.03", "key 0 down text=W", "key 0 up text=W", "sleep 0.017",
                     "set AXSelectedTextRange={17,0} -> 0", "sleep 0.03"}));

    setField("hello, world", "Note: ");
    // Taken after `setField` and before the run, so that only the entries of the next run are
    // compared.
    auto first = entries();
    EXPECT_TRUE(placeCursor({{1, "", 5, 6}}).applied);
    EXPECT_EQ(waitsAndEventsSince(first),
              (Lines{"set AXSelectedTextRange={18,0} -> 0", "set AXSelectedTextRange={11,1} -> 0",
                     "sleep 0.03", "key 117 down source=1", "key 117 up source=1", "sleep 0.04",
                     "set AXSelectedTextRange={17,0} -> 0", "sleep 0.03"}));

    setField("a" + thumbsUpMedium + "c", "> ");
    desktop.focus->settable = {"AXValue"};
    first = entries();
    EXPECT_TRUE(placeCursor({{1, "b", 2, 2}}).applied);
    // A click needs 50 ms, longer than a written selection. The selecting run waits 30 ms, and the
    // walk back of one press has the 23 ms that keyboard navigation also uses for one press.
    EXPECT_EQ(
        withoutSources(waitsAndEventsSince(first)),
        (Lines{"set AXSelectedTextRange={8,0} -> -25205", "mouse 1 at 125,209",
               "mouse 2 at 125,209", "sleep 0.05", "key 124 down flags=0x20000",
               "key 124 up flags=0x20000", "sleep 0.03", "key 0 down text=b", "key 0 up text=b",
               "sleep 0.017", "key 124 down", "key 124 up", "sleep 0.023"}));
}

// ---- typing over a selected span

// In an editor that closes brackets and quotes, an opening one typed over a selection wraps the
// selection instead of replacing it: every way of selecting a span deletes it before typing.
TEST_F(Applier, AReplacementOpeningWithABracketOrQuoteReplacesTheSpanInEveryWayOfSelecting) {
    enum class Way { navigate, select, click };
    const std::vector<std::pair<Way, std::string>> ways = {
        {Way::navigate, "keyboard navigation"},
        {Way::select, "selection through accessibility"},
        {Way::click, "a click and Shift+Right Arrow"}};
    const std::string before = "I saw the cat today";
    for (const std::string word : {"'dog'", "\"dog\"", "(fox)", "[owl]", "'"}) {
        const std::string after = "I saw the " + word + " today";
        for (const auto& [way, label] : ways) {
            setField(before, "Note: ");
            desktop.focus->wrapsSelection = true;
            if (way != Way::select) {
                desktop.focus->settable = {"AXValue"};
            }
            desktop.focus->boundsForRange = way != Way::navigate;
            const auto patches = computeMultiPatches(before, after);
            const Result result =
                way == Way::navigate ? navigate(before, patches) : placeCursor(patches);
            EXPECT_TRUE(result.applied) << label << ", " << word;
            EXPECT_EQ(desktop.focus->value, "Note: " + after) << label << ", " << word;
            const auto end = text::utf16Length(*desktop.focus->value);
            EXPECT_EQ(desktop.focus->selection, (Range{end, 0})) << label << ", " << word;
        }
    }
}

// ---- retyping

using Retyping = Applier;

TEST_F(Retyping, PatchByPatchRetypesEachTailFromTheLast) {
    setField("one two three four");
    const std::string next = "one 2 three 4!";
    // Works from the last patch to the first, so a tail that is erased and typed again already
    // holds the later corrections, and the positions of earlier patches stay valid.
    applyMultiPatchWithRetyping(platform, answer, previous, next,
                                computeMultiPatches(previous, next),
                                insert::FieldCheck::ofFocusedField(platform));
    EXPECT_EQ(desktop.focus->value, next);
    // The last patch first: erase "four", type "4!"; then "two three 4!" becomes "2 three 4!".
    // Then "two three 4!" (12 characters, so paced Backspaces) becomes "2 three 4!".
    EXPECT_EQ(timeline({"key 51 down", "key 0", "sleep"}),
              (repeated(4, {"key 51 down"}) + Lines{"sleep"} + typed({"4", "!"}) + Lines{"sleep"} +
               repeated(12, {"key 51 down", "sleep"}) + Lines{"sleep"} +
               typed({"2", " ", "t", "h", "r", "e", "e", " ", "4", "!"}) + Lines{"sleep"}));
    // The counts are those of the patches, not of the keys: "two" and "four" make 7 deleted and
    // "2" and "4!" make 3 inserted, although Backspace was pressed 16 times and 12 characters were
    // typed. This strategy prints its record itself.
    EXPECT_EQ(simulated.standardOutput(),
              "{\n  \"deletedCount\" : 7,\n  \"inserted\" : true,\n  \"insertedCount\" : 3,\n"
              "  \"mode\" : \"key-event-multi-patch\"\n}\n");
}

TEST_F(Retyping, APatchFarFromTheEndRetypesEverythingAfterTheCommonBeginning) {
    const std::string rest(51, 'x');
    // The two tails lie on either side of the limit. With 50 characters after the patch the work
    // is still done patch by patch, and with 51 everything after the common "a" is retyped in one
    // go. The field ends up the same, so only the mode in the record tells them apart.
    for (const auto& [tail, mode] : {std::pair{std::string(50, 'x'), "key-event-multi-patch"},
                                     std::pair{rest, "key-event-multi-patch-single"}}) {
        platform::sim::Desktop fresh;
        fresh.focus->value = "ab" + tail;
        // The caret has to be at the end, because Backspace erases from there.
        fresh.focus->selection = Range{text::utf16Length(*fresh.focus->value), 0};
        platform::sim::SimulatedDesktop sim(fresh);
        auto p = sim.platform();
        auto a = testing::answerTo(sim);
        const std::string before = "ab" + tail;
        const std::string after = "aB" + tail;
        applyMultiPatchWithRetyping(p, a, before, after, computeMultiPatches(before, after));
        EXPECT_EQ(fresh.focus->value, after);
        EXPECT_NE(sim.standardOutput().find(std::string("\"mode\" : \"") + mode + "\""),
                  std::string::npos)
            << tail.size();
    }
}

TEST_F(Retyping, DeletingOrAppendingAtTheEndTouchesOnlyTheEnd) {
    setField("hello world");
    // The new text is the old one without "world", so five Backspaces are enough. They are more
    // than four, so each is paced, and with nothing to type there is neither a key nor a wait for
    // typing.
    applyMultiPatchWithRetyping(platform, answer, previous, "hello ",
                                computeMultiPatches(previous, "hello "),
                                insert::FieldCheck::ofFocusedField(platform));
    EXPECT_EQ(timeline({"key 51 down", "key 0 down", "sleep"}),
              (repeated(5, {"key 51 down", "sleep"}) + Lines{"sleep"}));
    EXPECT_EQ(desktop.focus->value, "hello ");
}

// The waits retyping must make, with their durations: after each Backspace of a run longer than
// four presses, after the Backspaces and after typing.
TEST_F(Retyping, MandatedWaits) {
    setField("one two three four");
    const std::string next = "one 2 three 4!";
    applyMultiPatchWithRetyping(platform, answer, previous, next,
                                computeMultiPatches(previous, next),
                                insert::FieldCheck::ofFocusedField(platform));
    // The waits after Backspaces fit 20 ms plus 6 ms a press: 44 ms for 4 and 92 ms for 12, the
    // longer run also waiting 4 ms after each press. Typing fits 15 ms plus 2 ms a character: 19
    // ms for "4!" and 35 ms for the 10 characters of "2 three 4!".
    EXPECT_EQ(timeline({"sleep"}, Detail::exact),
              (Lines{"sleep 0.044", "sleep 0.019"} + Lines(12, "sleep 0.004") +
               Lines{"sleep 0.092", "sleep 0.035"}));

    setField("hello world");
    const auto first = entries();
    // The first run has already given its record through `answer`, so the second gets an answer of
    // its own on the same desktop.
    auto secondAnswer = testing::answerTo(simulated);
    applyMultiPatchWithRetyping(platform, secondAnswer, previous, "hello ",
                                computeMultiPatches(previous, "hello "),
                                insert::FieldCheck::ofFocusedField(platform));
    // Five Backspaces give 20 + 30 = 50 ms. The record comes last, after that wait, so whoever
    // reads it finds the field already settled.
    EXPECT_EQ(waitsAndEventsSince(first),
              (repeated(5, {"key 51 down", "key 51 up", "sleep 0.004"}) +
               Lines{"sleep 0.05", "stdout", "stdout"}));
}

}  // namespace
}  // namespace kiv::multipatch
