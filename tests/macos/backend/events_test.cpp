// The event service over the emulated frameworks and the simulated desktop: what post answers,
// what is refused before anything is sent, and a tap's life from its handle to its end.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "KivMacHelper/platform/key_codes.h"
#include "KivMacHelper/platform/macos/macos_events.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "tests/macos/emulation/framework_session.h"

namespace kiv::platform::macos {
namespace {

class MacosEventsTest : public ::testing::Test {
protected:
    MacosEventsTest() {
        desktop.faults.runLoopReturns = true;
        session.emplace(simulated.platform());
    }

    void TearDown() override {
        const emulation::ReferenceVerdict verdict = session->finish();
        EXPECT_TRUE(verdict.clean()) << emulation::describe(verdict);
    }

    // Types `units` with one press and release of the Unicode key; whether both were taken.
    bool type(std::u16string_view units) {
        const auto source = events.createEventSource(EventSourceState::privateState);
        bool taken = source != nullptr;
        for (const bool down : {true, false}) {
            const auto event = events.createKeyboardEvent(source.get(), keyUnicodeText, down);
            if (event == nullptr) {
                return false;
            }
            event->setUnicodeString(units);
            taken = events.post(EventTapLocation::hid, *event) && taken;
        }
        return taken;
    }

    sim::Desktop desktop;
    sim::SimulatedDesktop simulated{desktop};
    std::optional<emulation::FrameworkSession> session;
    MacosEvents events;
};

TEST_F(MacosEventsTest, PostAnswersWhetherTheProcessMayPostInput) {
    EXPECT_TRUE(type(u"\U0001F600"));
    EXPECT_EQ(desktop.focus->value, "\xF0\x9F\x98\x80");

    // Without the permission the system drops posted events without a word: post says so, and
    // nothing reaches the desktop.
    desktop.trusted = false;
    EXPECT_FALSE(type(u"b"));
    EXPECT_EQ(desktop.focus->value, "\xF0\x9F\x98\x80");
    EXPECT_EQ(session->refusedPosts(), 0);
}

TEST_F(MacosEventsTest, EventsAndSourcesOfAnotherBackendAreRefused) {
    Events& other = simulated.platform().events;
    const auto foreignSource = other.createEventSource(EventSourceState::privateState);
    ASSERT_NE(foreignSource, nullptr);
    EXPECT_EQ(events.createKeyboardEvent(foreignSource.get(), keyV, true), nullptr);
    EXPECT_EQ(events.createMouseEvent(foreignSource.get(), MouseEventType::leftMouseDown, {10, 10},
                                      MouseButton::left),
              nullptr);

    const auto foreignEvent = other.createKeyboardEvent(nullptr, keyUnicodeText, true);
    ASSERT_NE(foreignEvent, nullptr);
    EXPECT_FALSE(events.post(EventTapLocation::hid, *foreignEvent));
    EXPECT_EQ(desktop.focus->value, "");
}

TEST_F(MacosEventsTest, NoMouseEventForAPointThatIsNoNumber) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<Point, bool>> cases = {
        {{std::nan(""), 10}, false},
        {{10, infinity}, false},
        {{-infinity, 10}, false},
        {{10.5, 20.25}, true},
    };
    for (const auto& [point, made] : cases) {
        SCOPED_TRACE(testing::Message() << point.x << ", " << point.y);
        const auto event = events.createMouseEvent(nullptr, MouseEventType::leftMouseDown, point,
                                                   MouseButton::left);
        EXPECT_EQ(event != nullptr, made);
    }
}

TEST_F(MacosEventsTest, ATapStartsDisabledReadsItsEventsAndEndsWithItsHandle) {
    struct Seen {
        EventType type;
        std::int64_t keycode;
        EventFlags flags;
    };
    std::vector<Seen> seen;
    const sim::InputEvent press{sim::InputEvent::Kind::keyDown, 7, false, 0, flagShift};

    auto tap = events.createEventTap(
        EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::listenOnly,
        eventMaskBit(EventType::keyDown), [&seen](EventType type, const TappedEvent& event) {
            seen.push_back(
                {type, event.integerValueField(EventField::keyboardKeycode), event.flags()});
        });
    ASSERT_NE(tap, nullptr);

    desktop.input = {press};
    events.runLoopRun();
    EXPECT_TRUE(seen.empty());

    events.enableTap(*tap, true);
    desktop.input = {press};
    events.runLoopRun();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, EventType::keyDown);
    EXPECT_EQ(seen[0].keycode, 7);
    EXPECT_EQ(seen[0].flags, flagShift);

    tap.reset();
    EXPECT_TRUE(session->runLoop()->sources.empty());
    desktop.input = {press};
    events.runLoopRun();
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace kiv::platform::macos
