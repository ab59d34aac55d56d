// Where the caret is, in applications whose toolkits count in units of their own on X11 (Mousepad
// with GDK_SCALE=2, FeatherPad with QT_SCALE_FACTOR=2) and in KDE's editor in its full editor
// (kate, its icon border and line numbers beside the text): every point answered reliable is
// checked against the truth, a click there that puts the caret back where it was, inside a line
// and on either line of two, and every click lands where it was asked to.

// gtest ahead of Xlib: X's headers define None, a name gtest uses.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_helper.h"
#include "tests/x11/support/app_session.h"
#include "tests/x11/support/suite_session.h"

#ifndef KIV_HELPER_PATH
#error "KIV_HELPER_PATH must name the built helper"
#endif

namespace kiv::testing {
namespace {

template <AppProfile (*profile)()>
std::unique_ptr<AppSession> startOnX11() {
    return std::make_unique<AppSession>(profile(), DesktopKind::x11, KIV_HELPER_PATH);
}
template <AppProfile (*profile)()>
using OnX11 = SuiteSession<startOnX11<profile>>;

using MousepadScaled = OnX11<mousepadScaled>;
using FeatherPadScaled = OnX11<featherpadScaled>;
using Kate = OnX11<kate>;

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

std::pair<int, int> pointerOn(const std::string& displayName) {
    const std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(displayName.c_str()));
    if (!display) {
        throw std::runtime_error("cannot open display " + displayName);
    }
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(display.get(), DefaultRootWindow(display.get()), &root, &child, &x, &y, &windowX,
                  &windowY, &mask);
    return {x, y};
}

std::optional<int> settledCaret(AppSession& session, int wanted) {
    return waitFor([&] { return session.probe().caret(*session.field()); },
                   [wanted](const auto& caret) { return caret == wanted; }, settleLimitMs);
}

// In an empty field a click cannot move the caret, so the caret does not show when the application
// has taken it; one taken late, after the next case has written the field through accessibility,
// puts that case's caret where the click was. The application takes its input in order: a
// character typed after the click shows that it has been taken.
void expectClickTaken(AppSession& session) {
    session.desktop().pressKeys("x");
    EXPECT_EQ(session.settledText("x"), "x") << "the field did not take a key typed after a click";
}

// With the caret `left` characters before the end of `text`, a point answered reliable is the
// caret: a click there, with the caret moved away to the end, brings it back. A point half or
// twice where it should be, or a border's width beside it, lands characters away. Inside one
// line every application places its caret; an empty field or a line below a line break may be
// answered unreliable instead (Qt places neither).
void expectReliableCaretPointsTrue(AppSession& session) {
    struct Case {
        std::string text;
        int left;
        bool placed;
    };
    const std::vector<Case> cases = {
        {"some text here", 5, true},
        {"", 0, false},
        {"line one\nline two", 4, false},
        {"first line\nsecond", 13, true},
        // Before a line break, which KDE's editor gives no place of its own.
        {"first\nsecond", 7, true},
    };
    for (const Case& item : cases) {
        session.prepare(item.text);
        const int end = static_cast<int>(item.text.size());
        ASSERT_EQ(settledCaret(session, end), end) << "\"" << item.text << "\"";
        for (int press = 0; press < item.left; ++press) {
            session.desktop().pressKeys("Left");
        }
        const int caret = static_cast<int>(item.text.size()) - item.left;
        ASSERT_EQ(settledCaret(session, caret), caret) << "\"" << item.text << "\"";
        const ProcessResult run = session.helper({"focused-element-point"});
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const bool reliable = run.standardOutput.find("\"reliable\" : true") != std::string::npos;
        EXPECT_TRUE(reliable || !item.placed) << "\"" << item.text << "\" " << run.standardOutput;
        if (!reliable) {
            continue;
        }
        const double x = recordNumber(run.standardOutput, "x");
        const double y = recordNumber(run.standardOutput, "y");
        if (item.left > 0) {
            session.desktop().pressKeys("Control_L+End");
            ASSERT_EQ(settledCaret(session, end), end);
        } else if (end > 0) {
            session.desktop().pressKeys("Control_L+Home");
            ASSERT_EQ(settledCaret(session, 0), 0);
        }
        const ProcessResult click =
            session.helper({"click-point", "--x", std::to_string(x), "--y", std::to_string(y)});
        ASSERT_EQ(click.exitStatus, 0) << click.standardError;
        const auto [pointerX, pointerY] = pointerOn(session.desktop().display());
        EXPECT_NEAR(pointerX, x, 1) << "the click did not land where asked";
        EXPECT_NEAR(pointerY, y, 1) << "the click did not land where asked";
        EXPECT_EQ(settledCaret(session, caret), caret)
            << "a click at (" << x << ", " << y << ") did not put the caret back at " << caret
            << " of \"" << item.text << "\"";
        if (end == 0) {
            expectClickTaken(session);
        }
    }
}

TEST_F(MousepadScaled, AReliableCaretPointIsTheCaret) {
    expectReliableCaretPointsTrue(session());
}

TEST_F(FeatherPadScaled, AReliableCaretPointIsTheCaret) {
    expectReliableCaretPointsTrue(session());
}

TEST_F(Kate, AReliableCaretPointIsTheCaret) {
    expectReliableCaretPointsTrue(session());
}

}  // namespace
}  // namespace kiv::testing
