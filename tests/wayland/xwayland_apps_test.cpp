// X clients inside sway and KWin sessions, through Xwayland: xterm running `cat > file`, read back
// from the file, and a GTK application on its X11 backend, read back through AT-SPI, whose caret
// points count from Xwayland's root. An X client
// receives only the keys X numbers up to 255, far fewer spare keys than the keymap has, and xterm
// has no key that pastes the CLIPBOARD (its Control+Shift+V quotes the next key): every run here
// must end exact, however many times over it needs the spares.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KivMacHelper/text/characters.h"
#include "tests/support/process.h"
#include "tests/support/run_helper.h"
#include "tests/x11/support/app_session.h"
#include "tests/x11/support/private_desktop.h"
#include "tests/x11/support/simulated_result.h"
#include "tests/x11/support/suite_session.h"

#ifndef KIV_HELPER_PATH
#error "KIV_HELPER_PATH must name the built helper"
#endif

namespace kiv::testing {
namespace {

// Short texts, and one with far more distinct characters (64) than an X client has spare keys.
const std::string longMixedText =
    "Ça va? Élan, naïve façade — ß ø å æ œ ñ ü ö ä ł ž č ř ğ ş İ "
    "日本語のテキストと文章 한국어 Ελληνικά русский "
    "👍🏽 👋🏿 🇫🇷 🇯🇵 e\u0301 a\u0300 ½ € ™ ✓ → ∞";
const std::vector<std::string> insertionTexts = {"héllo wörld", "ok 👍🏽 done",
                                                 "日本語のテキスト", longMixedText};

struct Correction {
    std::string previous;
    std::string next;
};
const std::vector<Correction> corrections = {
    {"I saw a cat", "I saw the cat"},
    {"thumbs 👍🏽 up", "thumbs 👎🏽 down"},
    // Its replacement needs the spares several times over.
    {"Grüße aus Köln", "Grüße aus " + longMixedText},
    // Two words apart, whose new characters together need more spares than an X client has.
    {"alpha and omega", "ÀÁÂÃÄÅÆÇÈÉ and ĀĂĄĆĈĊČĎĐĒ"},
};

AppProfile xtermAsXClient() {
    AppProfile profile = xterm();
    // Sway names an X client by the class of its WM_CLASS.
    profile.waylandAppId = "XTerm";
    return profile;
}

AppProfile mousepadAsXClient() {
    AppProfile profile = mousepad();
    profile.environment.push_back("GDK_BACKEND=x11");
    profile.waylandAppId = "Mousepad";
    return profile;
}

AppProfile featherpadAsXClient() {
    AppProfile profile = featherpad();
    profile.environment.push_back("QT_QPA_PLATFORM=xcb");
    return profile;
}

// One fixture per application and desktop, so that each suite starts them once.
template <AppProfile (*profile)(), DesktopKind desktop>
std::unique_ptr<AppSession> startUnderXwayland() {
    return std::make_unique<AppSession>(profile(), desktop, XClients::xwayland, KIV_HELPER_PATH);
}
template <AppProfile (*profile)(), DesktopKind desktop = DesktopKind::sway>
using UnderXwayland = SuiteSession<startUnderXwayland<profile, desktop>>;

using XTermUnderSway = UnderXwayland<xtermAsXClient>;
using MousepadUnderSway = UnderXwayland<mousepadAsXClient>;
using FeatherPadUnderSway = UnderXwayland<featherpadAsXClient>;
using MousepadUnderKwin = UnderXwayland<mousepadAsXClient, DesktopKind::kwin>;
using FeatherPadUnderKwin = UnderXwayland<featherpadAsXClient, DesktopKind::kwin>;

void expectInsertions(AppSession& session, const std::string& command) {
    const std::string before = "start: ";
    for (const std::string& text : insertionTexts) {
        session.prepare(before);
        const ProcessResult run = session.helper(
            {command, "--text-base64", base64(text), "--require-frontmost-app", session.name()});
        EXPECT_EQ(run.exitStatus, 0) << command << ": " << text << "\n" << run.standardError;
        EXPECT_NE(run.standardOutput.find("\"inserted\" : true"), std::string::npos)
            << run.standardOutput;
        EXPECT_EQ(session.settledText(before + text), before + text) << command << ": " << text;
    }
}

void expectCorrections(AppSession& session, const std::string& command) {
    for (const Correction& c : corrections) {
        session.prepare(c.previous);
        const Arguments arguments = {
            command,        "--previous-text-base64",  base64(c.previous), "--next-text-base64",
            base64(c.next), "--require-frontmost-app", session.name()};
        const ProcessResult run = session.helper(arguments);
        EXPECT_EQ(run.exitStatus, 0) << command << ": " << c.next << "\n" << run.standardError;
        const std::string expected =
            simulatedResult(c.previous, arguments, session.name(), session.profile().identifier);
        EXPECT_TRUE(text::canonicallyEqual(expected, c.next)) << expected;
        EXPECT_EQ(session.settledText(expected), expected)
            << command << ": " << c.previous << " -> " << c.next << "\n"
            << run.standardOutput << run.standardError;
    }
}

int caretOf(AppSession& session) {
    return session.probe().caret(*session.field()).value_or(-1);
}

// Sway tiles a lone window at the screen's origin, where a window origin added by mistake would
// add nothing: the window floats elsewhere, as the windows of the desktops where the caret was
// found hundreds of pixels off.
void moveAwayFromTheOrigin(AppSession& session) {
    if (session.desktop().kind() != DesktopKind::sway) {
        return;  // KWin places a new window in the middle of the screen
    }
    const ProcessResult moved =
        session.desktop().run({"swaymsg", "-s", session.desktop().swaySocket(),
                               "[pid=" + std::to_string(session.program().pid()) +
                                   "] floating enable, resize set 700 500, move position 193 121"});
    ASSERT_EQ(moved.exitStatus, 0) << moved.standardOutput << moved.standardError;
}

// Every caret point answered reliable is where the caret is: with the caret a few characters into
// the first of two lines, a click-point at the answered point after the caret went to the end
// puts it back there (a point half a character off lands on the next place, a line off on the
// other line). The desktop has one unscaled output from 0,0, so the point must be reliable.
void expectReliableCaretPoints(AppSession& session) {
    moveAwayFromTheOrigin(session);
    const std::string text = "The quick brown fox\njumps over the lazy dog";
    const int ends = static_cast<int>(text::characterCount(text));
    for (const int caret : {3, 10}) {
        session.prepare(text);
        session.desktop().pressKeys("Control_L+Home");
        for (int step = 0; step < caret; ++step) {
            session.desktop().pressKeys("Right");
        }
        ASSERT_EQ(waitFor([&] { return caretOf(session); },
                          [caret](int now) { return now == caret; }, settleLimitMs),
                  caret);
        const ProcessResult point = session.helper({"focused-element-point"});
        ASSERT_EQ(point.exitStatus, 0) << point.standardError;
        ASSERT_NE(point.standardOutput.find("\"reliable\" : true"), std::string::npos)
            << point.standardOutput;
        const double x = recordNumber(point.standardOutput, "x");
        const double y = recordNumber(point.standardOutput, "y");

        session.desktop().pressKeys("Control_L+End");
        ASSERT_EQ(waitFor([&] { return caretOf(session); }, [ends](int now) { return now == ends; },
                          settleLimitMs),
                  ends);
        const ProcessResult click =
            session.helper({"click-point", "--x", std::to_string(x), "--y", std::to_string(y)});
        ASSERT_EQ(click.exitStatus, 0) << click.standardError;
        EXPECT_EQ(waitFor([&] { return caretOf(session); },
                          [caret](int now) { return now == caret; }, settleLimitMs),
                  caret)
            << "a click at the point answered for the caret at " << caret << ", (" << x << ", " << y
            << "), did not put it back\n"
            << point.standardOutput;
    }
}

// The view in front is an X client as sway tells it, and the helper names it.
TEST_F(XTermUnderSway, TheHelperNamesTheXClientInFront) {
    const ProcessResult run = session().helper({"frontmost-app"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardOutput.find("\"XTerm\""), std::string::npos) << run.standardOutput;
}

TEST_F(XTermUnderSway, TypeText) {
    expectInsertions(session(), "type-text");
}
// The pasted text is typed: xterm's own chord would leave nothing pasted, and the Return that
// ends the line would be quoted instead of ending it.
TEST_F(XTermUnderSway, PasteText) {
    expectInsertions(session(), "paste-text");
}
TEST_F(XTermUnderSway, ApplyTextDiff) {
    expectCorrections(session(), "apply-text-diff");
}
TEST_F(XTermUnderSway, ApplyPasteDiff) {
    expectCorrections(session(), "apply-paste-diff");
}
TEST_F(XTermUnderSway, ApplyTextMultiPatch) {
    expectCorrections(session(), "apply-text-multi-patch");
}

TEST_F(MousepadUnderSway, TypeText) {
    expectInsertions(session(), "type-text");
}
// Its paste chord pastes: sway hands the CLIPBOARD over to Xwayland.
TEST_F(MousepadUnderSway, PasteText) {
    expectInsertions(session(), "paste-text");
}
TEST_F(MousepadUnderSway, ApplyTextDiff) {
    expectCorrections(session(), "apply-text-diff");
}
TEST_F(MousepadUnderSway, ReliableCaretPointsAreTheCaret) {
    expectReliableCaretPoints(session());
}
TEST_F(FeatherPadUnderSway, ReliableCaretPointsAreTheCaret) {
    expectReliableCaretPoints(session());
}
// KWin's frame of an X client takes in its decorations, and is no origin of its extents either.
TEST_F(MousepadUnderKwin, ReliableCaretPointsAreTheCaret) {
    expectReliableCaretPoints(session());
}
TEST_F(FeatherPadUnderKwin, ReliableCaretPointsAreTheCaret) {
    expectReliableCaretPoints(session());
}

// Spans typed one after another in a run: the spares one span typed with are read before the
// next span's keymap replaces them.
TEST_F(MousepadUnderSway, ApplyTextMultiPatch) {
    expectCorrections(session(), "apply-text-multi-patch");
}

}  // namespace
}  // namespace kiv::testing
