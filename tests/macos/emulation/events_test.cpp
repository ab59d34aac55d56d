// The emulated Core Graphics events over the simulated desktop: events made and posted as the
// desktop's own (its faults included), displays, and taps served by the run loop.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/macos/emulation/emulated_desktop.h"

namespace kiv::emulation {
namespace {

using platform::sim::Desktop;
using platform::sim::InputEvent;
using platform::sim::KeyPosted;

constexpr CGEventFlags shift = 0x20000;

// An empty value with the caret at 0, so whatever the field holds after a post came from that
// post.
Desktop withEmptyField() {
    Desktop desktop;
    desktop.focus->value = "";
    desktop.focus->selection = platform::Range{0, 0};
    return desktop;
}

// One character typed from a private source: the desktop records the event as made, the field
// takes it, and the event keeps its source alive after the program lets go of the source.
TEST(EmulatedEvents, KeyboardEventsReachTheDesktopAsMade) {
    EmulatedDesktop emulated(withEmptyField());
    CGEventSourceRef source = CGEventSourceCreate(kCGEventSourceStatePrivate);
    ASSERT_NE(source, nullptr);
    CGEventRef down = CGEventCreateKeyboardEvent(source, 0, true);
    CGEventRef up = CGEventCreateKeyboardEvent(source, 0, false);
    CFRelease(source);
    ASSERT_NE(down, nullptr);
    // One character in two UTF-16 units, hence the length 2 below: 0x3D shifted left ten bits is
    // 0xF400, and adding 0x4D and 0x10000 gives U+1F44D. In UTF-8 it is the four bytes the field
    // is checked for.
    const UniChar units[] = {0xD83D, 0xDC4D};
    CGEventKeyboardSetUnicodeString(down, 2, units);
    CGEventSetFlags(down, shift);
    EXPECT_EQ(CGEventGetFlags(down), shift);
    EXPECT_EQ(CGEventGetIntegerValueField(up, kCGKeyboardEventKeycode), 0);
    CGEventPost(kCGHIDEventTap, down);
    CGEventPost(kCGHIDEventTap, up);
    EXPECT_EQ(emulated.desktop.focus->value, "\xf0\x9f\x91\x8d");
    const auto& timeline = emulated.simulated.timeline();
    ASSERT_EQ(timeline.size(), 2u);
    EXPECT_EQ(std::get<KeyPosted>(timeline[0].event),
              (KeyPosted{0, true, shift, u"\U0001F44D", std::int64_t{1}}));
    // No text or flags were set on the key-up, and the desktop records them as absent rather than
    // as empty or zero.
    EXPECT_EQ(std::get<KeyPosted>(timeline[1].event),
              (KeyPosted{0, false, std::nullopt, std::nullopt, std::int64_t{1}}));
    // Both have to go before finish, which counts whatever the program still holds as leaked.
    CFRelease(down);
    CFRelease(up);
    const ReferenceVerdict verdict = emulated.session.finish();
    EXPECT_TRUE(verdict.clean()) << describe(verdict);
}

// The desktop's faults apply beneath the framework: an event it cannot make is NULL, and a post
// it refuses is lost without a word, as on a Mac.
TEST(EmulatedEvents, TheDesktopsFaultsApplyBeneath) {
    Desktop desktop = withEmptyField();
    // The first two keyboard events are made, and the third call is the one that returns NULL.
    desktop.faults.keyboardEventsBeforeFailure = 2;
    // Posts are counted from 0, so the first is refused and the second goes through.
    desktop.faults.refusedPosts = {0};
    desktop.faults.mouseEventsFail = true;
    EmulatedDesktop emulated(desktop);
    CGEventRef refused = CGEventCreateKeyboardEvent(nullptr, 11, true);
    CGEventRef taken = CGEventCreateKeyboardEvent(nullptr, 11, true);
    EXPECT_EQ(CGEventCreateKeyboardEvent(nullptr, 11, false), nullptr);
    EXPECT_EQ(
        CGEventCreateMouseEvent(nullptr, kCGEventLeftMouseDown, CGPoint{1, 1}, kCGMouseButtonLeft),
        nullptr);
    ASSERT_NE(refused, nullptr);
    ASSERT_NE(taken, nullptr);
    CGEventPost(kCGHIDEventTap, refused);
    EXPECT_TRUE(emulated.simulated.timeline().empty());
    EXPECT_EQ(emulated.session.refusedPosts(), 1);
    CGEventPost(kCGHIDEventTap, taken);
    EXPECT_EQ(emulated.simulated.timeline().size(), 1u);
    // A refused post does not use up the event: the program still has its reference to release.
    CFRelease(refused);
    CFRelease(taken);
    EXPECT_TRUE(emulated.session.finish().clean());
}

// Runs two finite points and two with a NaN or infinite coordinate through both the display lookup
// and mouse event creation, which must accept and reject the same points. The point with a
// negative x still counts as on a display.
TEST(EmulatedEvents, MouseEventsAndDisplaysAgreeOnWhatIsOnScreen) {
    EmulatedDesktop emulated;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (const CGPoint point :
         {CGPoint{640.5, 400}, CGPoint{-20, 5}, CGPoint{nan, 1}, CGPoint{1, infinity}}) {
        const bool finite = std::isfinite(point.x) && std::isfinite(point.y);
        CGDirectDisplayID display = 0;
        // Starts at 7, which neither outcome gives, so a call that leaves the count unwritten
        // fails the test.
        std::uint32_t count = 7;
        EXPECT_EQ(CGGetDisplaysWithPoint(point, 1, &display, &count), kCGErrorSuccess);
        EXPECT_EQ(count, finite ? 1u : 0u) << point.x << "," << point.y;
        std::uint32_t measured = 7;
        // With room for 0 displays and no array the call just reports the count, which has to
        // match the first lookup.
        EXPECT_EQ(CGGetDisplaysWithPoint(point, 0, nullptr, &measured), kCGErrorSuccess);
        EXPECT_EQ(measured, count);
        CGEventRef event =
            CGEventCreateMouseEvent(nullptr, kCGEventLeftMouseDown, point, kCGMouseButtonLeft);
        EXPECT_EQ(event != nullptr, finite) << point.x << "," << point.y;
        if (event != nullptr) {
            CGEventPost(kCGHIDEventTap, event);
            CFRelease(event);
        }
    }
    // One post for each finite point, (640.5, 400) and (-20, 5).
    EXPECT_EQ(emulated.simulated.timeline().size(), 2u);
    EXPECT_TRUE(emulated.session.finish().clean());
}

TEST(EmulatedEvents, FlagsStateIsTheUsersHeldKeys) {
    Desktop desktop;
    desktop.modifiers = {shift, std::nullopt};
    EmulatedDesktop emulated(desktop);
    EXPECT_EQ(CGEventSourceFlagsState(kCGEventSourceStateCombinedSessionState), shift);
    EXPECT_EQ(CGEventSourceFlagsState(kCGEventSourceStateHIDSystemState), shift);
    // A private source state has no share in the keys the user holds, so it reads 0 while shift is
    // down.
    EXPECT_EQ(CGEventSourceFlagsState(kCGEventSourceStatePrivate), 0u);
}

// ---- Taps

struct Seen {
    CGEventType type;
    std::int64_t keycode;
    std::int64_t autorepeat;
    CGEventFlags flags;
    bool operator==(const Seen&) const = default;
};

// What a tap's callback saw, and what it does with the events.
struct Listener {
    std::vector<Seen> seen;
    // Answers the timeout notice by switching the tap on again, which needs port to be set before
    // the run loop runs.
    bool reenables = false;
    // Retains the delivered events without releasing them, to make a leak on purpose.
    bool keepsEvents = false;
    // Releases a reference the callback does not own, to make a misuse on purpose.
    bool overReleases = false;
    CFMachPortRef port = nullptr;
    std::vector<CGEventRef> kept;
};

// userInfo is the Listener given to CGEventTapCreate, so the Listener has to outlive the run. The
// event's fields are read before the optional release, while the delivery's reference still holds
// it. Returning the same event leaves the framework just its own reference to release.
CGEventRef listen(CGEventTapProxy, CGEventType type, CGEventRef event, void* userInfo) {
    auto& listener = *static_cast<Listener*>(userInfo);
    listener.seen.push_back({type, CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode),
                             CGEventGetIntegerValueField(event, kCGKeyboardEventAutorepeat),
                             CGEventGetFlags(event)});
    if (type == kCGEventTapDisabledByTimeout && listener.reenables) {
        CGEventTapEnable(listener.port, true);
    }
    if (listener.keepsEvents) {
        listener.kept.push_back(static_cast<CGEventRef>(const_cast<void*>(CFRetain(event))));
    }
    if (listener.overReleases) {
        CFRelease(event);
    }
    return event;
}

InputEvent key(InputEvent::Kind kind, platform::VirtualKey code, bool autorepeat = false) {
    InputEvent input;
    input.kind = kind;
    input.keyCode = code;
    input.autorepeat = autorepeat;
    return input;
}

// Arrives at the callback as kCGEventTapDisabledByTimeout, not as a key.
InputEvent disabledByTimeout() {
    InputEvent input;
    input.kind = InputEvent::Kind::tapDisabled;
    return input;
}

Desktop withInput(std::vector<InputEvent> input) {
    Desktop desktop;
    desktop.input = std::move(input);
    // The tests check their results after CFRunLoopRun, so the desktop's run loop has to come back
    // instead of waiting for more input.
    desktop.faults.runLoopReturns = true;
    return desktop;
}

// A key-down is type 10, so the mask is 1 << 10, or 0x400; key-ups, type 11, fall outside it.
constexpr CGEventMask keyDowns = CGEventMask{1} << kCGEventKeyDown;

// A tap sees input only while its port is on the run loop: one that was never added, or was
// invalidated, leaves the run loop nothing to serve.
TEST(EmulatedTaps, TheRunLoopServesTheTapsOnIt) {
    struct Case {
        std::string label;
        bool added;
        bool invalidated;
        std::size_t seen;
    };
    // Of the three inputs below, the key-up falls outside the mask, which leaves 2 key-downs for
    // the served tap. The other two cases find no source on the run loop, so CFRunLoopRun returns
    // at once.
    const std::vector<Case> cases = {
        {"on the run loop", true, false, 2},
        {"never added", false, false, 0},
        {"invalidated", true, true, 0},
    };
    for (const Case& c : cases) {
        EmulatedDesktop emulated(
            withInput({key(InputEvent::Kind::keyDown, 4), key(InputEvent::Kind::keyUp, 4),
                       key(InputEvent::Kind::keyDown, 5, true)}));
        Listener listener;
        CFMachPortRef port =
            CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                             keyDowns, listen, &listener);
        ASSERT_NE(port, nullptr);
        CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, port, 0);
        if (c.added) {
            CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
        }
        // Done after the source was added, so the invalidation itself has to take it off the run
        // loop and release it.
        if (c.invalidated) {
            CFMachPortInvalidate(port);
        }
        CFRunLoopRun();
        EXPECT_EQ(listener.seen.size(), c.seen) << c.label;
        if (c.seen == 2) {
            EXPECT_EQ(listener.seen[0], (Seen{kCGEventKeyDown, 4, 0, 0})) << c.label;
            EXPECT_EQ(listener.seen[1], (Seen{kCGEventKeyDown, 5, 1, 0})) << c.label;
        }
        // Input that no tap was there to see waits for a run loop that serves one.
        EXPECT_EQ(emulated.desktop.input.empty(), c.seen > 0) << c.label;
        // After an invalidation the run loop has already let go of the source, so there is nothing
        // left to remove.
        if (c.added && !c.invalidated) {
            CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
        }
        CFRelease(source);
        CFRelease(port);
        const ReferenceVerdict verdict = emulated.session.finish();
        EXPECT_TRUE(verdict.clean()) << c.label << "\n" << describe(verdict);
    }
}

// The desktop switching a tap off tells it so; a tap that switches itself back on sees what
// follows, one that does not misses it.
TEST(EmulatedTaps, ADisabledTapIsToldAndMayComeBack) {
    for (const bool reenables : {true, false}) {
        EmulatedDesktop emulated(withInput({key(InputEvent::Kind::keyDown, 1), disabledByTimeout(),
                                            key(InputEvent::Kind::keyDown, 2)}));
        Listener listener;
        listener.reenables = reenables;
        listener.port = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap,
                                         kCGEventTapOptionListenOnly, keyDowns, listen, &listener);
        CFRunLoopSourceRef source =
            CFMachPortCreateRunLoopSource(kCFAllocatorDefault, listener.port, 0);
        CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
        CFRunLoopRun();
        std::vector<CGEventType> types;
        for (const Seen& seen : listener.seen) {
            types.push_back(seen.type);
        }
        // The notice comes although the mask asks for key-downs alone. Re-enabled, the tap sees
        // key 1, the notice and key 2, three in all; left off, it misses key 2 and sees two.
        std::vector<CGEventType> expected = {kCGEventKeyDown, kCGEventTapDisabledByTimeout};
        if (reenables) {
            expected.push_back(kCGEventKeyDown);
        }
        EXPECT_EQ(types, expected) << (reenables ? "re-enabled" : "left off");
        // The source stays on the run loop; the framework lets go of it at the end.
        CFRelease(source);
        CFRelease(listener.port);
        const ReferenceVerdict verdict = emulated.session.finish();
        EXPECT_TRUE(verdict.clean()) << describe(verdict);
    }
}

// The delivered event is the framework's: a callback that keeps it leaks it, one that releases
// it over-releases it.
TEST(EmulatedTaps, TheDeliveredEventsReferencesAreCounted) {
    // The two faults run in separate sessions, so each verdict holds just one finding.
    for (const bool keeps : {true, false}) {
        EmulatedDesktop emulated(withInput({key(InputEvent::Kind::keyDown, 1)}));
        Listener listener;
        listener.keepsEvents = keeps;
        listener.overReleases = !keeps;
        CFMachPortRef port =
            CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                             keyDowns, listen, &listener);
        CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, port, 0);
        CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
        CFRunLoopRun();
        CFRelease(source);
        CFRelease(port);
        const ReferenceVerdict verdict = emulated.session.finish();
        if (keeps) {
            // The event starts with one reference, the callback's retain makes two and the
            // delivery's release leaves one, which finish reports.
            ASSERT_EQ(verdict.leaks.size(), 1u) << describe(verdict);
            EXPECT_NE(verdict.leaks[0].find("CGEvent of type 10 key 1 made by the event tap"),
                      std::string::npos)
                << describe(verdict);
        } else {
            // The callback's release takes the one reference to zero. The framework's own release
            // then has none to give back and is the one recorded, so the message names it and not
            // the callback's.
            ASSERT_EQ(verdict.misuses.size(), 1u) << describe(verdict);
            EXPECT_NE(verdict.misuses[0].find("the event tap's release of the delivered event"),
                      std::string::npos)
                << describe(verdict);
        }
    }
}

TEST(EmulatedTaps, ARefusedTapIsNull) {
    Desktop desktop;
    desktop.faults.tapRefused = true;
    EmulatedDesktop emulated(desktop);
    Listener listener;
    EXPECT_EQ(CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap,
                               kCGEventTapOptionListenOnly, keyDowns, listen, &listener),
              nullptr);
    // The refused port was never adopted, so there is nothing for the program to release.
    EXPECT_TRUE(emulated.session.finish().clean());
}

}  // namespace
}  // namespace kiv::emulation
