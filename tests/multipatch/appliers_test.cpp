// The three ways of applying patches to the simulated text field: keyboard navigation, the
// accessibility cursor (selection and click modes) and retyping. Each test states the field
// before, the diagnostic lines, the keystrokes and waits, and the field after.

#include <gtest/gtest.h>

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/multipatch/ax_cursor.h"
#include "KivMacHelper/multipatch/compute_multi_patches.h"
#include "KivMacHelper/multipatch/keyboard_nav.h"
#include "KivMacHelper/multipatch/retype.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "KivMacHelper/text/utf16.h"
#include "tests/support/answer.h"
#include "tests/support/timeline_text.h"

namespace kiv::multipatch {
namespace {

using Lines = std::vector<std::string>;
using platform::Range;

const std::string thumbsUpMedium = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";  // 1 character, 4 units
const std::string eCombiningAcute = "e\xcc\x81";                        // 1 character, 2 units

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Lines repeated(int count, const Lines& lines) {
    Lines all;
    for (int i = 0; i < count; ++i) {
        all = all + lines;
    }
    return all;
}

Lines typed(const std::vector<std::string>& characters) {
    Lines lines;
    for (const auto& c : characters) {
        lines = lines + Lines{"key 0 down text=" + c, "key 0 up text=" + c};
    }
    return lines;
}

// The lines without the numbers of their private event sources.
Lines withoutSources(const Lines& lines) {
    Lines stripped;
    for (const auto& line : lines) {
        stripped.push_back(line.substr(0, line.find(" source=")));
    }
    return stripped;
}

// A simulated desktop whose field holds `before` followed by `previous`, the caret after it.
class Applier : public ::testing::Test {
protected:
    void setField(const std::string& previousText, const std::string& before = "") {
        previous = previousText;
        desktop.focus->value = before + previous;
        desktop.focus->selection = Range{text::utf16Length(*desktop.focus->value), 0};
    }
    Lines timeline(const std::vector<std::string>& prefixes = {}) const {
        return prefixes.empty() ? testing::describe(simulated.timeline())
                                : testing::describe(simulated.timeline(), prefixes);
    }
    platform::Element focus() { return context::focusedElement(simulated); }

    // What a strategy did, as the tests read it.
    struct Result {
        bool applied = false;
        std::string mode;
    };
    static Result resultOf(const StrategyOutcome& outcome) {
        return {outcome.kind == StrategyOutcome::Kind::applied, outcome.mode};
    }
    Result navigate(std::string_view text, const std::vector<MultiPatch>& patches) {
        StrategyRun run(platform);
        return resultOf(applyMultiPatchWithKeyboardNav(run, answer, text, patches));
    }
    Result placeCursor(const std::vector<MultiPatch>& patches) {
        StrategyRun run(platform);
        return resultOf(applyMultiPatchWithAXCursor(run, answer, previous, patches, focus()));
    }

    std::string previous;
    platform::sim::Desktop desktop;
    platform::sim::SimulatedDesktop simulated{desktop};
    platform::Platform platform = simulated.platform();
    report::Answer answer = testing::answerTo(simulated);
};

// ---- keyboard navigation

using KeyboardNav = Applier;

TEST_F(KeyboardNav, NothingToApplyPostsNothing) {
    setField("hello");
    EXPECT_TRUE(navigate(previous, {}).applied);
    EXPECT_EQ(timeline(), Lines{});
}

TEST_F(KeyboardNav, TwoPatchesBecomeOneSelectedAndTypedWindow) {
    setField("hello world");
    EXPECT_TRUE(navigate(previous, computeMultiPatches(previous, "hello there")).applied);
    const Lines shiftLeft = {"key 123 down flags=0x20000", "key 123 up flags=0x20000",
                             "sleep 0.003"};
    Lines expected = {"stderr [keynav] coalesced patches=2 windowDeleted=5 windowInserted=5\n",
                      "stderr [keynav] enter prevNSLen=11 selLen=0 patches=2 effective=1\n"};
    expected = expected + repeated(5, shiftLeft) + Lines{"sleep 0.035"} +
               typed({"t", "h", "e", "r", "e"}) + Lines{"sleep 0.07"};
    EXPECT_EQ(withoutSources(timeline()), expected);
    EXPECT_EQ(desktop.focus->value, "hello there");
}

TEST_F(KeyboardNav, AnInsertionWalksLeftToItsPlace) {
    setField("hello world");
    EXPECT_TRUE(navigate(previous, {{0, ",", 6, 5}}).applied);
    EXPECT_EQ(withoutSources(timeline({"key 123 down", "sleep", "key 0 down"})),
              (repeated(6, {"key 123 down", "sleep 0.003"}) +
               Lines{"sleep 0.038", "key 0 down text=,", "sleep 0.054"} +
               // then back past " world" to the end, where the next correction expects it
               Lines(6, "sleep 0.003") + Lines{"sleep 0.038"}));
    EXPECT_EQ(desktop.focus->value, "hello, world");
    EXPECT_EQ(desktop.focus->selection, (Range{12, 0}));
}

TEST_F(KeyboardNav, ArrowPressesCountCharactersNotUtf16Units) {
    // Between the span and the caret: a space, a thumbs up with skin tone, a space, e with a
    // combining accent and "!": 5 characters but 9 UTF-16 units. Pressing Left once per unit
    // would run past the span and replace the wrong text.
    setField("x " + thumbsUpMedium + " " + eCombiningAcute + "!");
    EXPECT_TRUE(navigate(previous, {{1, "y", 1, 1}}).applied);
    EXPECT_EQ(withoutSources(timeline({"key 123 down", "sleep"})),
              (repeated(5, {"key 123 down", "sleep 0.003"}) + Lines{"sleep 0.035"} +
               Lines{"key 123 down flags=0x20000", "sleep 0.023", "sleep 0.054"} +
               Lines(5, "sleep 0.003") + Lines{"sleep 0.035"}));
    EXPECT_EQ(desktop.focus->value, "y " + thumbsUpMedium + " " + eCombiningAcute + "!");
    EXPECT_EQ(desktop.focus->selection, (Range{10, 0}));
    // The selected span is one character however many units it has.
    setField("a" + thumbsUpMedium + "b");
    EXPECT_TRUE(navigate(previous, {{1, "c", 2, 2}}).applied);
    EXPECT_EQ(desktop.focus->value, "acb");
}

TEST_F(KeyboardNav, ReplacementsOfNineOrMoreCharactersArePasted) {
    setField("the cat sat");
    EXPECT_TRUE(navigate(previous, {{3, "elephant!", 7, 7}}).applied);
    EXPECT_EQ(withoutSources(timeline(
                  {"pasteboard string public", "sleep 0.06", "key 9 down", "sleep 0.086"})),
              (Lines{"pasteboard string public.utf8-plain-text=elephant!", "sleep 0.06",
                     "key 9 down flags=0x100000", "sleep 0.086"}));
    EXPECT_EQ(desktop.focus->value, "the elephant! sat");
}

TEST_F(KeyboardNav, ADeletionSelectsTheSpanAndPressesForwardDelete) {
    setField("the cat sat");
    EXPECT_TRUE(navigate(previous, {{4, "", 4, 8}}).applied);
    EXPECT_EQ(withoutSources(timeline({"key 117", "sleep 0.04"})),
              (Lines{"key 117 down", "key 117 up", "sleep 0.04"}));
    EXPECT_EQ(desktop.focus->value, "the sat");
}

TEST_F(KeyboardNav, ASelectionIsCollapsedFirstAndAMissingOneIsReported) {
    setField("hello world");
    desktop.focus->selection = Range{8, 3};
    EXPECT_TRUE(navigate(previous, {{1, "W", 7, 7}}).applied);
    EXPECT_EQ(timeline()[0], "key 124 down source=1");
    EXPECT_EQ(timeline()[2], "sleep 0.04");
    EXPECT_EQ(timeline()[3], "stderr [keynav] enter prevNSLen=11 selLen=3 patches=1 effective=1\n");
    EXPECT_EQ(desktop.focus->value, "hello World");

    platform::sim::Desktop blind;
    blind.focus->value = "ab";
    blind.focus->selection.reset();
    platform::sim::SimulatedDesktop blindDesktop(blind);
    auto blindPlatform = blindDesktop.platform();
    auto blindAnswer = testing::answerTo(blindDesktop);
    StrategyRun blindRun(blindPlatform);
    EXPECT_EQ(applyMultiPatchWithKeyboardNav(blindRun, blindAnswer, "ab", {{1, "c", 2, 2}}).kind,
              StrategyOutcome::Kind::applied);
    EXPECT_EQ(testing::describe(blindDesktop.timeline(), {"stderr"}),
              (Lines{"stderr [keynav] no usable AX selection; assuming cursor at text end\n",
                     "stderr [keynav] enter prevNSLen=2 selLen=-1 patches=1 effective=1\n"}));
}

// ---- accessibility cursor

using AXCursor = Applier;

TEST_F(AXCursor, SelectionModeSelectsTheSpanInTheFieldAndTypesThere) {
    setField("hello world", "Note: ");
    const auto result = placeCursor({{1, "W", 7, 7}});
    EXPECT_TRUE(result.applied);
    EXPECT_EQ(result.mode, "key-event-multi-patch-ax");
    EXPECT_EQ(timeline(), (Lines{"set AXSelectedTextRange={17,0} -> 0",
                                 "stderr [axcursor] enter mode=key-event-multi-patch-ax patches=1 "
                                 "prevNSLen=11 cursorEnd=17\n",
                                 "set AXSelectedTextRange={12,1} -> 0", "sleep 0.03",
                                 "key 0 down text=W", "key 0 up text=W", "sleep 0.017",
                                 // the caret back at the end of the corrected text
                                 "set AXSelectedTextRange={17,0} -> 0", "sleep 0.03"}));
    EXPECT_EQ(desktop.focus->value, "Note: hello World");
}

TEST_F(AXCursor, PureInsertionsAndDeletions) {
    setField("hello world", "Note: ");
    EXPECT_TRUE(placeCursor({{0, ",", 6, 5}}).applied);
    EXPECT_EQ(desktop.focus->value, "Note: hello, world");

    setField("hello, world", "Note: ");
    EXPECT_TRUE(placeCursor({{1, "", 5, 6}}).applied);
    EXPECT_EQ(timeline({"set", "key 117", "sleep 0.04"}),
              (Lines{"set AXSelectedTextRange={17,0} -> 0", "set AXSelectedTextRange={11,0} -> 0",
                     "set AXSelectedTextRange={18,0} -> 0", "set AXSelectedTextRange={18,0} -> 0",
                     "set AXSelectedTextRange={11,1} -> 0", "key 117 down source=1",
                     "key 117 up source=1", "sleep 0.04", "set AXSelectedTextRange={17,0} -> 0"}));
    EXPECT_EQ(desktop.focus->value, "Note: hello world");
}

TEST_F(AXCursor, DeclinesWithoutALineWhenTheFieldCannotBeDriven) {
    setField("hello world", "Note: ");
    desktop.focus->selection = Range{10, 0};  // less text before the caret than was inserted
    EXPECT_FALSE(placeCursor({{1, "W", 7, 7}}).applied);

    desktop.focus->selection.reset();
    EXPECT_FALSE(placeCursor({{1, "W", 7, 7}}).applied);

    desktop.focus->selection = Range{17, 0};
    desktop.focus->settable = {"AXValue"};
    desktop.focus->boundsForRange = false;
    const auto result = placeCursor({{1, "W", 7, 7}});
    EXPECT_FALSE(result.applied);
    EXPECT_EQ(result.mode, "");
    EXPECT_EQ(timeline({"stderr", "key"}), Lines{});
    EXPECT_EQ(desktop.focus->value, "Note: hello world");
}

TEST_F(AXCursor, ASelectionCountsAsEndingThePreviousText) {
    setField("hello world", "Note: ");
    desktop.focus->selection = Range{12, 5};
    EXPECT_TRUE(placeCursor({{1, "H", 1, 1}}).applied);
    EXPECT_EQ(desktop.focus->value, "Note: Hello world");
}

TEST_F(AXCursor, ClickModeClicksInsideACharacterAndSelectsWithShiftRight) {
    // The field does not let its selection be written but reports where its characters are:
    // character i spans x 100 + 8i to 108 + 8i, y 200 to 218.
    setField("a" + thumbsUpMedium + "c", "> ");
    desktop.focus->settable = {"AXValue"};
    const auto result = placeCursor({{1, "b", 2, 2}});
    EXPECT_TRUE(result.applied);
    EXPECT_EQ(result.mode, "key-event-multi-patch-ax-click");
    EXPECT_EQ(timeline(),
              (Lines{"set AXSelectedTextRange={8,0} -> -25205",
                     "stderr [axcursor] enter mode=key-event-multi-patch-ax-click patches=1 "
                     "prevNSLen=6 cursorEnd=8\n",
                     "mouse 1 at 125,209 source=1", "mouse 2 at 125,209 source=1", "sleep 0.05",
                     "key 124 down flags=0x20000 source=2", "key 124 up flags=0x20000 source=2",
                     "sleep 0.03", "key 0 down text=b", "key 0 up text=b", "sleep 0.017",
                     "key 124 down source=3", "key 124 up source=3", "sleep 0.023"}));
    EXPECT_EQ(desktop.focus->value, "> abc");
    EXPECT_EQ(desktop.focus->selection, (Range{5, 0}));
}

TEST_F(AXCursor, ClickModeAppendsAfterTheLastCharacter) {
    setField("abc", "> ");
    desktop.focus->settable = {};
    EXPECT_TRUE(placeCursor({{0, "d", 4, 3}}).applied);
    EXPECT_EQ(timeline({"mouse 1"}), (Lines{"mouse 1 at 139,209 source=1"}));
    EXPECT_EQ(desktop.focus->value, "> abcd");
}

// ---- retyping

using Retyping = Applier;

TEST_F(Retyping, PatchByPatchRetypesEachTailFromTheLast) {
    setField("one two three four");
    const std::string next = "one 2 three 4!";
    applyMultiPatchWithRetyping(platform, answer, previous, next,
                                computeMultiPatches(previous, next),
                                insert::FieldCheck::ofFocusedField(platform));
    EXPECT_EQ(desktop.focus->value, next);
    // The last patch first: erase "four", type "4!"; then "two three 4!" becomes "2 three 4!".
    // Then "two three 4!" (12 characters, so paced Backspaces) becomes "2 three 4!".
    EXPECT_EQ(timeline({"sleep"}), (Lines{"sleep 0.044", "sleep 0.019"} + Lines(12, "sleep 0.004") +
                                    Lines{"sleep 0.092", "sleep 0.035"}));
    EXPECT_EQ(simulated.standardOutput(),
              "{\n  \"deletedCount\" : 7,\n  \"inserted\" : true,\n  \"insertedCount\" : 3,\n"
              "  \"mode\" : \"key-event-multi-patch\"\n}\n");
}

TEST_F(Retyping, APatchFarFromTheEndRetypesEverythingAfterTheCommonBeginning) {
    const std::string rest(51, 'x');
    for (const auto& [tail, mode] : {std::pair{std::string(50, 'x'), "key-event-multi-patch"},
                                     std::pair{rest, "key-event-multi-patch-single"}}) {
        platform::sim::Desktop fresh;
        fresh.focus->value = "ab" + tail;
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
    applyMultiPatchWithRetyping(platform, answer, previous, "hello ",
                                computeMultiPatches(previous, "hello "),
                                insert::FieldCheck::ofFocusedField(platform));
    EXPECT_EQ(timeline({"key 51 down", "key 0 down", "sleep"}),
              (repeated(5, {"key 51 down", "sleep 0.004"}) + Lines{"sleep 0.05"}));
    EXPECT_EQ(desktop.focus->value, "hello ");
}

}  // namespace
}  // namespace kiv::multipatch
