// The user's scripted input on the simulated desktop: how the desktop file holds it, and how the
// run loop hands it to event taps.

#include <gtest/gtest.h>

#include "KivMacHelper/platform/sim/desktop_file.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"

namespace kiv::platform::sim {
namespace {

using Kind = InputEvent::Kind;

// What a tap saw: the type, and the fields a monitor may read.
struct Seen {
    // The expected lists below fill these members by position: type, autorepeat, key code, button,
    // flags.
    EventType type;
    std::int64_t autorepeat;
    std::int64_t keyCode;
    std::int64_t button;
    EventFlags flags;
    // Lets the tests compare whole vectors, so a missing, extra or reordered event fails as well
    // as a wrong field.
    bool operator==(const Seen&) const = default;
};

// The callback keeps a reference, so the vector must outlive the tap. The tests declare the
// vectors before the taps, which destroys them after.
EventTapCallback recordInto(std::vector<Seen>& seen) {
    return [&seen](EventType type, const TappedEvent& event) {
        // Reads the same fields for every type. A field that does not apply to an event is
        // expected to answer 0, such as the key code of a mouse event.
        seen.push_back({type, event.integerValueField(EventField::keyboardAutorepeat),
                        event.integerValueField(EventField::keyboardKeycode),
                        event.integerValueField(EventField::mouseButtonNumber), event.flags()});
    };
}

// The caller owns the tap, and letting go of it ends delivery. The result is null when the desktop
// refuses taps, and a new tap hears nothing until enableTap switches it on.
std::unique_ptr<EventTap> listenOnlyTap(SimulatedDesktop& simulated, EventMask mask,
                                        EventTapCallback callback) {
    return simulated.platform().events.createEventTap(EventTapLocation::session,
                                                      EventTapPlacement::headInsert,
                                                      EventTapOptions::listenOnly, mask,
                                                      std::move(callback));
}

Desktop desktopWithInput(std::vector<InputEvent> input) {
    Desktop desktop;
    desktop.input = std::move(input);
    // With this set, runLoopRun comes back once the scripted input has been handled, and the test
    // can go on to its expectations.
    desktop.faults.runLoopReturns = true;
    return desktop;
}

TEST(SimulatedTaps, DeliverTheInputInOrderToEnabledTapsThatListenForIt) {
    Desktop desktop = desktopWithInput({
        {.kind = Kind::keyDown, .keyCode = 7, .autorepeat = true, .flags = 0x20000},
        {.kind = Kind::keyUp, .keyCode = 7},
        {.kind = Kind::mouseDown, .button = 0},
        {.kind = Kind::mouseDown, .button = 1},
        {.kind = Kind::mouseDown, .button = 4},
        {.kind = Kind::mouseUp, .button = 0},
        {.kind = Kind::mouseUp, .button = 1},
        {.kind = Kind::mouseUp, .button = 2},
        {.kind = Kind::mouseMoved},
        {.kind = Kind::flagsChanged, .flags = 0x800000},
    });
    // The simulator works on this very Desktop and not on a copy, as the check for empty input at
    // the end shows, so `desktop` must outlive it.
    SimulatedDesktop simulated(desktop);
    std::vector<Seen> everything;
    std::vector<Seen> keyDowns;
    std::vector<Seen> neverEnabled;
    // All bits set: this tap listens for every event type.
    const auto all = listenOnlyTap(simulated, ~EventMask{0}, recordInto(everything));
    const auto keys =
        listenOnlyTap(simulated, eventMaskBit(EventType::keyDown), recordInto(keyDowns));
    // Listens for everything but is never enabled, which shows that creating a tap is not enough.
    const auto idle = listenOnlyTap(simulated, ~EventMask{0}, recordInto(neverEnabled));
    // Fatal on failure, because two of the taps are dereferenced next.
    ASSERT_TRUE(all && keys && idle);
    simulated.enableTap(*all, true);
    simulated.enableTap(*keys, true);
    simulated.runLoopRun();

    // The button number decides the mouse event type: 0 is left, 1 is right, and higher numbers,
    // here 4 and 2, are other. The number itself still reaches the tap. Keys the script leaves out
    // arrive as 0, like the flags of the key-up.
    EXPECT_EQ(everything, (std::vector<Seen>{
                              {EventType::keyDown, 1, 7, 0, 0x20000},
                              {EventType::keyUp, 0, 7, 0, 0},
                              {EventType::leftMouseDown, 0, 0, 0, 0},
                              {EventType::rightMouseDown, 0, 0, 1, 0},
                              {EventType::otherMouseDown, 0, 0, 4, 0},
                              {EventType::leftMouseUp, 0, 0, 0, 0},
                              {EventType::rightMouseUp, 0, 0, 1, 0},
                              {EventType::otherMouseUp, 0, 0, 2, 0},
                              {EventType::mouseMoved, 0, 0, 0, 0},
                              {EventType::flagsChanged, 0, 0, 0, 0x800000},
                          }));
    // The same run of input, cut down by the mask to the single key-down.
    EXPECT_EQ(keyDowns, (std::vector<Seen>{{EventType::keyDown, 1, 7, 0, 0x20000}}));
    EXPECT_TRUE(neverEnabled.empty());
    EXPECT_TRUE(desktop.input.empty());  // delivered input is gone
}

TEST(SimulatedTaps, ADisabledNoticeSwitchesTheTapOffUntilItIsEnabledAgain) {
    // Each notice is followed by a key-down, so whether that key arrives tells if the tap was on
    // again by then.
    Desktop desktop = desktopWithInput({
        {.kind = Kind::tapDisabled, .byTimeout = true},
        {.kind = Kind::keyDown},
        {.kind = Kind::tapDisabled, .byTimeout = false},
        {.kind = Kind::keyDown},
    });
    SimulatedDesktop simulated(desktop);
    std::vector<EventType> stayedOff;
    std::vector<EventType> cameBack;
    const EventMask keyDown = eventMaskBit(EventType::keyDown);
    const auto off = listenOnlyTap(
        simulated, keyDown, [&](EventType type, const TappedEvent&) { stayedOff.push_back(type); });
    // The callback has to name the tap that createEventTap has yet to return, so it goes through
    // this pointer, which is filled in before the loop runs.
    EventTap* again = nullptr;
    const auto back = listenOnlyTap(simulated, keyDown, [&](EventType type, const TappedEvent&) {
        cameBack.push_back(type);
        // Runs for key events as well as for notices; enabling a tap that is already on must
        // change nothing.
        simulated.enableTap(*again, true);
    });
    again = back.get();
    simulated.enableTap(*off, true);
    simulated.enableTap(*back, true);
    simulated.runLoopRun();

    // The notices come whatever the mask; what follows is lost to a tap that stays off.
    EXPECT_EQ(stayedOff, (std::vector<EventType>{EventType::tapDisabledByTimeout}));
    // Re-enabling inside the callback takes effect before the next event, so all four arrive.
    // byTimeout true becomes tapDisabledByTimeout, false becomes tapDisabledByUserInput.
    EXPECT_EQ(cameBack,
              (std::vector<EventType>{EventType::tapDisabledByTimeout, EventType::keyDown,
                                      EventType::tapDisabledByUserInput, EventType::keyDown}));
}

TEST(SimulatedTaps, ARefusedOrDroppedTapHearsNothing) {
    Desktop desktop = desktopWithInput({{.kind = Kind::keyDown}});
    desktop.faults.tapRefused = true;
    SimulatedDesktop refusing(desktop);
    EXPECT_EQ(listenOnlyTap(refusing, ~EventMask{0}, [](EventType, const TappedEvent&) {}),
              nullptr);

    // The same desktop serves a second simulator. Its key-down is still waiting, because the first
    // one never ran its loop.
    desktop.faults.tapRefused = false;
    SimulatedDesktop simulated(desktop);
    int calls = 0;
    auto tap =
        listenOnlyTap(simulated, ~EventMask{0}, [&](EventType, const TappedEvent&) { ++calls; });
    ASSERT_TRUE(tap);
    simulated.enableTap(*tap, true);
    // The tap is dropped after it was enabled, so the simulator must forget it on destruction;
    // otherwise the waiting key-down would reach a dead callback.
    tap.reset();
    simulated.runLoopRun();
    EXPECT_EQ(calls, 0);
}

TEST(DesktopFileInput, ReadsEachKindWithItsOwnKeysAndWritesItBack) {
    // Each entry uses only keys that belong to its type. The first spells out keyCode 0 and
    // autorepeat false, which are the defaults, and so must equal a bare key-down.
    const auto parsed = parseDesktop(R"({"input": [
        {"type": "keyDown", "keyCode": 0, "autorepeat": false},
        {"type": "keyUp", "keyCode": 12, "flags": 131072},
        {"type": "mouseDown", "button": 2},
        {"type": "mouseUp", "button": 0},
        {"type": "mouseMoved"},
        {"type": "flagsChanged", "flags": 8388608},
        {"type": "tapDisabled", "byTimeout": false},
        {"type": "keyDown", "autorepeat": true}
    ], "faults": {"runLoopReturns": true}})");
    ASSERT_TRUE(parsed.desktop) << parsed.error;
    const Desktop& desktop = *parsed.desktop;
    // Members not named here keep their defaults, so a key read into the wrong member makes the
    // comparison fail.
    EXPECT_EQ(desktop.input, (std::vector<InputEvent>{
                                 {.kind = Kind::keyDown},
                                 {.kind = Kind::keyUp, .keyCode = 12, .flags = 131072},
                                 {.kind = Kind::mouseDown, .button = 2},
                                 {.kind = Kind::mouseUp},
                                 {.kind = Kind::mouseMoved},
                                 {.kind = Kind::flagsChanged, .flags = 8388608},
                                 {.kind = Kind::tapDisabled, .byTimeout = false},
                                 {.kind = Kind::keyDown, .autorepeat = true},
                             }));
    EXPECT_TRUE(desktop.faults.runLoopReturns);
    // Compares an optional with a desktop: if the written text failed to parse, the empty optional
    // would be unequal and the test would fail too.
    EXPECT_EQ(parseDesktop(serializeDesktop(desktop)).desktop, desktop);
}

TEST(DesktopFileInput, AnEventWithAnotherKindsKeyOrAnUnknownTypeIsAnError) {
    // Which keys are allowed depends on the type, and presence counts, not value: "flags": 0 on a
    // tapDisabled event is refused although 0 is the default. A missing type and an unknown type
    // share one message. The key code 70000 lies above 65535, the largest 16-bit value.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"input": {}})", "input must be an array"},
        {R"({"input": [{"keyCode": 1}]})",
         R"(input[0].type must name an input event ("keyDown", "keyUp", "mouseDown", "mouseUp", )"
         R"("mouseMoved", "flagsChanged" or "tapDisabled"))"},
        {R"({"input": [{"type": "scrollWheel"}]})",
         R"(input[0].type must name an input event ("keyDown", "keyUp", "mouseDown", "mouseUp", )"
         R"("mouseMoved", "flagsChanged" or "tapDisabled"))"},
        {R"({"input": [{"type": "keyUp"}, {"type": "keyUp", "autorepeat": true}]})",
         "input[1].autorepeat is not a known key"},
        {R"({"input": [{"type": "keyDown", "button": 1}]})", "input[0].button is not a known key"},
        {R"({"input": [{"type": "tapDisabled", "flags": 0}]})",
         "input[0].flags is not a known key"},
        {R"({"input": [{"type": "mouseDown", "button": -1}]})",
         "input[0].button must be an integer in range"},
        {R"({"input": [{"type": "keyDown", "keyCode": 70000}]})",
         "input[0].keyCode must be an integer in range"},
    };
    for (const auto& [json, error] : cases) {
        const auto parsed = parseDesktop(json);
        EXPECT_FALSE(parsed.desktop) << json;
        EXPECT_EQ(parsed.error, error) << json;
    }
}

}  // namespace
}  // namespace kiv::platform::sim
