// The private desktop and the test app that the X11 tests stand on.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "KivMacHelper/text/base64.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

// One desktop for the tests of this file that do not take one down themselves.
class DesktopTest : public ::testing::Test {
protected:
    // The tests of this suite share one desktop, so what a test leaves on it, such as the
    // clipboard, is still there for the next; each test starts its own app instead of relying on
    // an earlier one.
    static void SetUpTestSuite() { desktop_ = std::make_unique<PrivateDesktop>(); }
    // Resetting here takes the desktop down while the suite ends, not during static destruction
    // after main.
    static void TearDownTestSuite() { desktop_.reset(); }
    // Valid only between SetUpTestSuite and TearDownTestSuite; outside them the pointer is null.
    static PrivateDesktop& desktop() { return *desktop_; }

private:
    static std::unique_ptr<PrivateDesktop> desktop_;
};

std::unique_ptr<PrivateDesktop> DesktopTest::desktop_;

// Signal 0 delivers nothing and only checks that the target exists; the minus sign addresses the
// whole group. A refusal such as EPERM still means that the group is there, so only ESRCH counts
// as gone. `group` must be greater than 1, as kill gives 0 and -1 meanings of their own.
bool processGroupExists(int group) {
    return ::kill(-group, 0) == 0 || errno != ESRCH;
}

// A failing xprop marks the test as failed but does not end it: the caller still gets whatever was
// printed.
std::string xprop(PrivateDesktop& desktop, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xprop"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult result = desktop.run(argv);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    return result.standardOutput;
}

// The window id in xprop's "NAME(WINDOW): window id # 0x..." line, if there is one.
std::optional<std::string> windowId(const std::string& xpropOutput) {
    static const std::regex pattern("window id # (0x[0-9a-f]+)");
    std::smatch match;
    // X uses id 0 for "no window", so 0x0 is treated like a missing line. "window id # 0x1c00003"
    // gives "0x1c00003".
    if (!std::regex_search(xpropOutput, match, pattern) || match[1] == "0x0") {
        return std::nullopt;
    }
    return match[1].str();
}

TEST_F(DesktopTest, AppAnswersPingAndCountsNothingBeforeKeysArrive) {
    const auto app = desktop().startApp();
    EXPECT_EQ(app->command("ping"), "pong");
    EXPECT_EQ(app->command("keys"), "0");
    EXPECT_GT(std::stol(app->command("cpu")), 0);
    // rfind with position 0 looks at the start only, so this is a "starts with" check.
    EXPECT_EQ(app->command("no such command").rfind("error", 0), 0U);
}

TEST_F(DesktopTest, TextsRoundTripInEveryWidget) {
    struct Case {
        std::string text;
        int caret;  // code points
    };
    // Carets count code points, not bytes or visible characters: "thumbs " is 7 and the emoji with
    // its tone 2, so 9 lies right after the tone; "cafe" with its accent is 5. In the last text 4
    // + 1 + 3 + 1 + 2 = 11 is the end.
    const std::vector<Case> cases = {
        {"", 0},
        {"plain words", 5},
        {"thumbs \U0001F44D\U0001F3FD up", 9},  // emoji with a skin tone: two code points
        {"cafe\u0301 na\u0308ive", 5},          // combining marks after their base letters
        {"\u05E9\u05DC\u05D5\u05DD and \u4F60\u597D", 11},
    };
    const auto app = desktop().startApp();
    for (const std::string widget : {"entry", "textview", "terminal"}) {
        app->focus(widget);
        for (const auto& c : cases) {
            SCOPED_TRACE(widget + ": " + c.text);
            app->setText(c.text, c.caret);
            const WidgetState expected{c.text, c.caret, c.caret, c.caret};
            EXPECT_EQ(app->state(), expected);
            EXPECT_EQ(app->state(widget), expected);
        }
        // A caret past the end is refused, and the text stays.
        EXPECT_EQ(app->command("set " + text::encodeBase64("ab") + " 3").rfind("error", 0), 0U);
        // "ab" has two code points, so 3 is the first caret past its end. The text that must
        // remain is the one the last case set.
        EXPECT_EQ(app->state(widget).text, cases.back().text);
    }
    // Only the multi-line widgets keep line breaks.
    app->focus("textview");
    // The line break counts as one code point: 3 + 1 + 3 = 7.
    app->setText("one\ntwo", 7);
    // The parentheses around WidgetState keep the commas in its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(app->state("textview"), (WidgetState{"one\ntwo", 7, 7, 7}));
    // Each widget keeps its own text.
    EXPECT_EQ(app->state("entry").text, cases.back().text);
    EXPECT_EQ(app->state("terminal").text, cases.back().text);
}

TEST_F(DesktopTest, ActiveWindowIsTheAppWithItsClassAndPid) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "kiv-test-app"},
        {{"--class", "xterm"}, "xterm"},
    };
    for (const auto& [args, windowClass] : cases) {
        SCOPED_TRACE(windowClass);
        const auto app = desktop().startApp(args);
        ASSERT_EQ(app->command("ping"), "pong");
        const std::optional<std::string> active =
            windowId(xprop(desktop(), {"-root", "_NET_ACTIVE_WINDOW"}));
        // This must end the test on failure, because `*active` is read next.
        ASSERT_TRUE(active.has_value());
        const std::string properties =
            xprop(desktop(), {"-id", *active, "WM_CLASS", "_NET_WM_PID"});
        EXPECT_NE(
            properties.find("WM_CLASS(STRING) = \"" + windowClass + "\", \"" + windowClass + "\""),
            std::string::npos)
            << properties;
        EXPECT_NE(properties.find("_NET_WM_PID(CARDINAL) = " + std::to_string(app->pid())),
                  std::string::npos)
            << properties;
    }
}

TEST_F(DesktopTest, TypedKeysReachTheAppAndOnlyTheTerminalPastesWithShift) {
    const std::string clip = "pasted \u00e9";  // 8 code points
    struct Case {
        std::string widget;
        std::string keys;
        std::string text;  // after the keys, from "abcd" with the caret at 2
        int caret;
    };
    // Pasting 8 code points at caret 2 leaves it at 10, typing "x" at 3. In the terminal plain
    // Control+V must change nothing.
    const std::vector<Case> cases = {
        {"entry", "Control_L+v", "ab" + clip + "cd", 10},
        {"textview", "Control_L+v", "ab" + clip + "cd", 10},
        {"terminal", "Control_L+v", "abcd", 2},
        {"terminal", "Control_L+Shift_L+v", "ab" + clip + "cd", 10},
        {"terminal", "x", "abxcd", 3},
    };
    const auto app = desktop().startApp();
    ASSERT_EQ(app->command("copy " + text::encodeBase64(clip)), "ok");
    ASSERT_EQ(app->command("clipboard"), text::encodeBase64(clip));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget + " " + c.keys);
        app->focus(c.widget);
        app->setText("abcd", 2);
        // The app's count runs on across the cases, so only the difference is compared.
        const long before = std::stol(app->command("keys"));
        desktop().pressKeys(c.keys);
        // The keys do not come through the app's command channel, so sync stands between pressing
        // them and reading the state and the count.
        ASSERT_EQ(app->command("sync"), "ok");
        EXPECT_EQ(app->state(), (WidgetState{c.text, c.caret, c.caret, c.caret}));
        // Every key of a chord is a press of its own: "Control_L+Shift_L+v" has two plus signs and
        // makes 3 presses.
        const long presses = 1 + std::count(c.keys.begin(), c.keys.end(), '+');
        EXPECT_EQ(std::stol(app->command("keys")) - before, presses);
    }
    EXPECT_THROW(desktop().pressKeys("Control_L+NoSuchKey"), std::runtime_error);
}

TEST_F(DesktopTest, AccessibilityIsOnAndTheAppIsRegistered) {
    // Held to the end of the test so that the registry has an application to list.
    const auto app = desktop().startApp();
    const ProcessResult enabled = desktop().run(
        {"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
         "--method", "org.freedesktop.DBus.Properties.Get", "org.a11y.Status", "IsEnabled"});
    EXPECT_EQ(enabled.standardOutput, "(<true>,)\n") << enabled.standardError;
    // The registry's desktop object lists every application on the accessibility bus.
    const ProcessResult children = desktop().run(
        {"gdbus", "call", "--address", desktop().accessibilityBus(), "--dest",
         "org.a11y.atspi.Registry", "--object-path", "/org/a11y/atspi/accessible/root", "--method",
         "org.a11y.atspi.Accessible.GetChildren"});
    EXPECT_EQ(children.exitStatus, 0) << children.standardError;
    EXPECT_NE(children.standardOutput.find("/org/a11y/atspi/accessible/root"), std::string::npos)
        << children.standardOutput;
}

TEST_F(DesktopTest, ProgramsSeeThisDesktopAndNothingOfTheOuterSession) {
    const char* names[] = {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS", "DISPLAY", "NO_AT_BRIDGE"};
    // An empty optional stands for a variable that was not set, which differs from one set to an
    // empty string.
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        ::setenv(name, "outer-session-value", 1);
    }
    const ProcessResult env = desktop().run({"env"});
    // The test process's own environment is put back before the checks, so a failed one cannot
    // leave the false values to later tests.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i]) {
            ::setenv(names[i], saved[i]->c_str(), 1);
        } else {
            ::unsetenv(names[i]);
        }
    }
    EXPECT_EQ(env.standardOutput.find("outer-session-value"), std::string::npos)
        << env.standardOutput;
    // The line breaks on both sides make this match a whole line: display ":1" is not found in
    // "DISPLAY=:10".
    EXPECT_NE(env.standardOutput.find("\nDISPLAY=" + desktop().display() + "\n"),
              std::string::npos);
    EXPECT_NE(
        env.standardOutput.find("\nDBUS_SESSION_BUS_ADDRESS=" + desktop().sessionBus() + "\n"),
        std::string::npos);
}

TEST(PrivateDesktop, TakingItDownEndsEveryProcessItStarted) {
    // The groups and the app are declared outside the block because they are used after the
    // desktop is gone.
    std::vector<int> groups;
    std::unique_ptr<PrivateDesktop::App> app;
    {
        PrivateDesktop desktop;
        std::cout << "desktop started in " << desktop.startupTime().count() << " ms\n";
        // Left running on purpose: the desktop stops it, and the App going later is harmless.
        app = desktop.startApp();
        // Read after startApp, so that the app's group is among them.
        groups = desktop.processGroups();
        ASSERT_EQ(groups.size(), 5U);  // X server, session bus, accessibility, window manager, app
        for (const int group : groups) {
            EXPECT_TRUE(processGroupExists(group)) << group;
        }
    }
    // A process that has ended but was not waited for still keeps its group, so the desktop must
    // also have reaped its processes by now.
    for (const int group : groups) {
        EXPECT_FALSE(processGroupExists(group)) << group;
    }
    // The App object outlives its process, and a command to it must then throw instead of
    // returning an answer.
    EXPECT_THROW(app->command("ping", 1000), std::runtime_error);
    app.reset();
}

}  // namespace
}  // namespace kiv::testing
