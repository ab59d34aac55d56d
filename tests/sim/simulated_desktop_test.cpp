/*
 * Checks that a desktop described by a plain `Desktop` value answers platform calls as configured:
 * modifier flags over virtual time, event creation and posting, accessibility reads and writes,
 * and text bounds. The value and the `SimulatedDesktop` built on it share state both ways: a
 * change to the value after construction shows in later answers, and writes and typed keys show in
 * the value. Tests that set `faults` call through `platform()`, the others call the simulation
 * itself. Posts and attribute writes are read back from `timeline()`.
 */
#include "KivMacHelper/platform/sim/simulated_desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::sim {
namespace {

using context::attributeElement;
using context::attributePoint;
using context::focusedElement;
using context::parameterizedRangeBounds;

// The release time is in milliseconds while `sleep` takes seconds. Eleven sleeps of 0.01 reach 110
// ms, short of 120, so the flags are still held; the twelfth reaches 120 ms, and the release
// counts from that very moment. Only the session's state shows held modifiers, a private one stays
// at 0.
TEST(SimulatedModifiers, HeldUntilTheirReleaseTimeOfVirtualTime) {
    Desktop desktop;
    desktop.modifiers = {0x100000, 120};
    SimulatedDesktop simulated(desktop);
    EXPECT_EQ(simulated.flagsState(EventSourceState::combinedSessionState), 0x100000u);
    EXPECT_EQ(simulated.flagsState(EventSourceState::privateState), 0u);
    for (int i = 0; i < 11; ++i) {
        simulated.sleep(0.01);
    }
    EXPECT_EQ(simulated.flagsState(EventSourceState::combinedSessionState), 0x100000u);
    simulated.sleep(0.01);
    EXPECT_DOUBLE_EQ(simulated.now(), 0.12);
    EXPECT_EQ(simulated.flagsState(EventSourceState::combinedSessionState), 0u);

    // Without a release time no amount of virtual time lets go. The flags come back although they
    // had already been released, so the answer is worked out from the value at each call and not
    // remembered.
    desktop.modifiers.releasedAtMs.reset();  // held for ever
    simulated.sleep(1000);
    EXPECT_EQ(simulated.flagsState(EventSourceState::combinedSessionState), 0x100000u);
}

// The boundary's faults wrap the simulated desktop's services.
TEST(SimulatedEvents, KeyboardEventCreationFailsAfterTheConfiguredCount) {
    Desktop desktop;
    // The count is of events that may still be created: three succeed, whether key down or key up,
    // and the fourth gives null. Mouse events have a switch of their own and are untouched by the
    // spent keyboard count.
    desktop.faults.keyboardEventsBeforeFailure = 3;
    SimulatedDesktop simulated(desktop);
    Events& events = simulated.platform().events;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(events.createKeyboardEvent(nullptr, 51, i % 2 == 0), nullptr);
    }
    EXPECT_EQ(events.createKeyboardEvent(nullptr, 51, true), nullptr);
    EXPECT_NE(events.createMouseEvent(nullptr, MouseEventType::mouseMoved, {}, {}), nullptr);
    desktop.faults.mouseEventsFail = true;
    EXPECT_EQ(events.createMouseEvent(nullptr, MouseEventType::mouseMoved, {}, {}), nullptr);
}

// Attempts are numbered from 0, so {1} refuses the second one. Attempt 0 creates the first event,
// attempt 1 is refused, attempt 2 creates the second event and attempt 3 meets the limit of 2.
// Were the refusal counted as created, attempt 2 would already fail.
TEST(SimulatedEvents, APassingKeyboardRefusalIsNotCountedAsCreated) {
    Desktop desktop;
    desktop.faults.failingKeyboardEventAttempts = {1};
    desktop.faults.keyboardEventsBeforeFailure = 2;
    SimulatedDesktop simulated(desktop);
    Events& events = simulated.platform().events;
    EXPECT_NE(events.createKeyboardEvent(nullptr, 51, true), nullptr);
    EXPECT_EQ(events.createKeyboardEvent(nullptr, 51, false), nullptr);
    EXPECT_NE(events.createKeyboardEvent(nullptr, 51, false), nullptr);
    EXPECT_EQ(events.createKeyboardEvent(nullptr, 51, true), nullptr);
}

TEST(SimulatedAccessibility, WritesFailAfterTheConfiguredCountWhileReadsAnswer) {
    Desktop desktop;
    desktop.focus->value = "abc";
    desktop.faults.attributeWritesBeforeFailure = 1;
    SimulatedDesktop simulated(desktop);
    Accessibility& accessibility = simulated.platform().accessibility;
    const Element focus = focusedElement(accessibility);
    EXPECT_EQ(
        accessibility.setAttributeValue(focus, "AXSelectedTextRange", AXValueBox{Range{1, 0}}),
        axSuccess);
    EXPECT_EQ(
        accessibility.setAttributeValue(focus, "AXSelectedTextRange", AXValueBox{Range{2, 0}}),
        axCannotComplete);
    // The refused write must leave no trace: the selection is still the one from the first write,
    // not {2, 0}.
    EXPECT_EQ(desktop.focus->selection, (Range{1, 0}));
    EXPECT_EQ(accessibility.copyAttributeValue(focus, "AXValue").error, axSuccess);
}

TEST(SimulatedEvents, PostedEventsAreRecordedWithTheirSourceFlagsAndText) {
    Desktop desktop;
    SimulatedDesktop simulated(desktop);
    const auto source = simulated.createEventSource(EventSourceState::privateState);
    auto key = simulated.createKeyboardEvent(source.get(), 123, true);
    key->setFlags(0x20000);
    auto text = simulated.createKeyboardEvent(nullptr, 0, false);
    text->setUnicodeString(u"e\u0301");
    simulated.post(EventTapLocation::hid, *key);
    simulated.post(EventTapLocation::hid, *text);
    ASSERT_EQ(simulated.timeline().size(), 2u);
    // What was never given stays empty instead of becoming a zero or an empty string: the first
    // event has no text, the second no flags. The last member is set only for the event created
    // from a source.
    EXPECT_EQ(std::get<KeyPosted>(simulated.timeline()[0].event),
              (KeyPosted{123, true, 0x20000, std::nullopt, 1}));
    EXPECT_EQ(std::get<KeyPosted>(simulated.timeline()[1].event),
              (KeyPosted{0, false, std::nullopt, u"e\u0301", std::nullopt}));
}

TEST(SimulatedFocus, WritesChangeTheFieldOnlyWhenSettableAndInRange) {
    Desktop desktop;
    desktop.focus->value = "hello";
    desktop.focus->selection = Range{5, 0};
    SimulatedDesktop simulated(desktop);
    const Element focus = focusedElement(simulated);

    EXPECT_EQ(simulated.setAttributeValue(focus, "AXSelectedTextRange", AXValueBox{Range{1, 2}}),
              axSuccess);
    EXPECT_EQ(desktop.focus->selection, (Range{1, 2}));
    // The range would end at 4 + 2 = 6, past the 5 units of "hello", so it is refused.
    EXPECT_EQ(simulated.setAttributeValue(focus, "AXSelectedTextRange", AXValueBox{Range{4, 2}}),
              axIllegalArgument);
    EXPECT_EQ(simulated.setAttributeValue(focus, "AXValue", std::string("h\xf0\x9f\x91\x8d")),
              axSuccess);
    EXPECT_EQ(desktop.focus->value, "h\xf0\x9f\x91\x8d");
    // Ranges count UTF-16 units, not bytes or characters: "h" is 1 and the thumbs up a surrogate
    // pair of 2, hence 3, though the value is 5 bytes long.
    EXPECT_EQ(desktop.focus->selection, (Range{3, 0}));  // caret after the new value

    desktop.focus->settable = {};
    EXPECT_EQ(simulated.setAttributeValue(focus, "AXValue", std::string("x")),
              axAttributeUnsupported);
    // With the attribute settable again, a configured error still wins, both for the write and for
    // the question whether it can be written.
    desktop.focus->settable = {"AXValue"};
    desktop.focus->errors["AXValue"] = axCannotComplete;
    EXPECT_EQ(simulated.setAttributeValue(focus, "AXValue", std::string("x")), axCannotComplete);
    EXPECT_EQ(simulated.isAttributeSettable(focus, "AXValue").error, axCannotComplete);
    EXPECT_EQ(desktop.focus->value, "h\xf0\x9f\x91\x8d");
    // Three of the five were refused, and they count too; asking whether an attribute is settable
    // adds nothing.
    EXPECT_EQ(simulated.timeline().size(), 5u);  // every write is on the timeline
}

// An editor that closes brackets and quotes: an opening one typed over a selection wraps it and
// keeps it selected; anything else, or anything typed at a bare caret, goes in as usual.
TEST(SimulatedFocus, AFieldThatWrapsSelectionsWrapsThemInAnOpeningBracketOrQuote) {
    struct Case {
        std::string typed;
        Range selection;
        std::string value;
        Range after;
    };
    // Ranges are {location, length}. Wrapping "cat" at {4, 3} moves the selection one unit on,
    // past the opening sign, to {5, 3}. Typing "x" there replaces the word and leaves a caret at 4
    // + 1 = 5. A closing bracket replaces as a letter does.
    const std::vector<Case> cases = {
        {"(", {4, 3}, "the (cat) sat", {5, 3}}, {"\"", {4, 3}, "the \"cat\" sat", {5, 3}},
        {"'", {4, 3}, "the 'cat' sat", {5, 3}}, {"[", {0, 3}, "[the] cat sat", {1, 3}},
        {"(", {4, 0}, "the (cat sat", {5, 0}},  {"x", {4, 3}, "the x sat", {5, 0}},
        {")", {4, 3}, "the ) sat", {5, 0}},
    };
    for (const Case& c : cases) {
        // A fresh desktop for each case, since typing changes the value and the selection.
        Desktop desktop;
        desktop.focus->value = "the cat sat";
        desktop.focus->selection = c.selection;
        desktop.focus->wrapsSelection = true;
        SimulatedDesktop simulated(desktop);
        // The text to insert comes from the event's string, not from its key code 0, and the key
        // down alone is enough to type it.
        auto key = simulated.createKeyboardEvent(nullptr, 0, true);
        key->setUnicodeString(text::toUtf16(c.typed));
        simulated.post(EventTapLocation::hid, *key);
        EXPECT_EQ(desktop.focus->value, c.value) << c.typed;
        EXPECT_EQ(desktop.focus->selection, c.after) << c.typed;
    }
}

TEST(SimulatedFocus, BoundsFollowTheCharactersOfASingleLineLayout) {
    Desktop desktop;
    desktop.focus->value =
        "a\xf0\x9f\x91\x8d"
        "b";  // a, thumbs up (2 UTF-16 units), b
    // Left edge, top edge, width of one character and line height.
    desktop.focus->layout = {100, 200, 8, 18};
    SimulatedDesktop simulated(desktop);
    const Element focus = focusedElement(simulated);
    const auto bounds = [&](Range range) {
        return parameterizedRangeBounds(simulated, focus, range);
    };

    // Offsets are in UTF-16 units but widths in characters: the thumbs up covers units 1 and 2 yet
    // is one cell of 8, at 100 + 8. The whole text of 4 units is 3 cells, 24 wide. An empty range
    // is a caret of no width: offset 3 lies after two characters, at 116, and offset 4 at the end
    // of the text, at 124.
    EXPECT_EQ(bounds({1, 2}), (Rect{{108, 200}, {8, 18}}));
    EXPECT_EQ(bounds({0, 4}), (Rect{{100, 200}, {24, 18}}));
    EXPECT_EQ(bounds({3, 0}), (Rect{{116, 200}, {0, 18}}));
    EXPECT_EQ(bounds({4, 0}), (Rect{{124, 200}, {0, 18}}));
    // A caret may stand at the end, but a range that reaches past it has no bounds, nor has one
    // that starts before 0.
    EXPECT_EQ(bounds({4, 1}), std::nullopt);
    EXPECT_EQ(bounds({-1, 1}), std::nullopt);
    // {0, 0} is within the text, so the missing answer is due to the switch alone.
    desktop.focus->boundsForRange = false;
    EXPECT_EQ(bounds({0, 0}), std::nullopt);
}

TEST(SimulatedFocus, TheWindowAnswersWithItsOwnFrame) {
    Desktop desktop;
    desktop.focus->window = Rect{{10, 20}, {300, 200}};
    SimulatedDesktop simulated(desktop);
    const Element focus = focusedElement(simulated);
    const auto window = attributeElement(simulated, focus, "AXWindow");
    ASSERT_TRUE(window);
    EXPECT_EQ(attributePoint(simulated, *window, "AXPosition"), (Point{10, 20}));
    EXPECT_EQ(simulated.processIdentifier(*window), 501);

    // With the focus gone, asking for the focused element throws, while an element obtained
    // earlier can still be asked and merely has no position.
    desktop.focus.reset();
    EXPECT_THROW(focusedElement(simulated), std::exception);
    EXPECT_EQ(attributePoint(simulated, focus, "AXPosition"), std::nullopt);
}

}  // namespace
}  // namespace kiv::platform::sim
