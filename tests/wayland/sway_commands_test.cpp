// The helper's commands on a headless sway, natively on Wayland, that the text checks of the
// real applications do not cover: the application in front and activation against the
// compositor's own view, a click landing where asked, the monitors' refusal, and the first key of
// a keyboard new to an empty seat.

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KivMacHelper/text/base64.h"
#include "tests/wayland/support/desktop_commands.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

// Two test apps tiled side by side, the second in front.
const CommandsDesktop swayDesktop{DesktopKind::sway, false, "org.kiv.Left"};
using SwayCommands = DesktopCommands<swayDesktop>;

TEST_F(SwayCommands, FrontmostAndActivationAgreeWithTheCompositor) {
    struct Case {
        PrivateDesktop::App* app;
        std::string name;
        std::string identifier;
    };
    for (const Case& c :
         {Case{right_.get(), "kiv-right", "kiv-right"}, Case{left_.get(), "Left", "org.kiv.Left"},
          Case{right_.get(), "kiv-right", "kiv-right"}}) {
        SCOPED_TRACE(c.name);
        const ProcessResult activated = helper(*desktop_, {"activate-app", "--app-name", c.name});
        EXPECT_EQ(activated.exitStatus, 0) << activated.standardError;
        EXPECT_TRUE(has(activated, "\"activated\" : true")) << activated.standardOutput;
        EXPECT_EQ(waitFor([&] { return desktop_->activeWindowProcess(); },
                          [&](int pid) { return pid == c.app->pid(); }),
                  c.app->pid());
        const ProcessResult front = helper(*desktop_, {"frontmost-app"});
        EXPECT_TRUE(has(front, "\"name\" : \"" + c.name + "\"")) << front.standardOutput;
        EXPECT_TRUE(has(front, "\"bundleIdentifier\" : \"" + c.identifier + "\""))
            << front.standardOutput;
    }
    const ProcessResult missing = helper(*desktop_, {"activate-app", "--app-name", "nothing-here"});
    EXPECT_FALSE(has(missing, "\"activated\" : true")) << missing.standardOutput;
    EXPECT_EQ(desktop_->activeWindowProcess(), right_->pid());
}

// A click focuses the window under the point: a few pixels either side of the line between the
// two windows, side by side and then one above the other, the one on that side comes to the front.
TEST_F(SwayCommands, ClickPointLandsWhereAsked) {
    const auto clickAndExpectFront = [](int x, int y, const PrivateDesktop::App& app) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        const ProcessResult click =
            helper(*desktop_, {"click-point", "--x", std::to_string(x), "--y", std::to_string(y)});
        EXPECT_EQ(click.exitStatus, 0) << click.standardError;
        EXPECT_TRUE(has(click, "\"clicked\" : true")) << click.standardOutput;
        EXPECT_EQ(waitFor([&] { return desktop_->activeWindowProcess(); },
                          [&](int pid) { return pid == app.pid(); }),
                  app.pid());
    };
    // Side by side, each 640 wide.
    clickAndExpectFront(636, 400, *left_);
    clickAndExpectFront(644, 400, *right_);
    clickAndExpectFront(636, 400, *left_);
    // One above the other, each 400 high.
    ASSERT_EQ(desktop_->run({"swaymsg", "layout", "splitv"}).exitStatus, 0);
    clickAndExpectFront(100, 404, *right_);
    clickAndExpectFront(100, 396, *left_);

    // Outside the output nothing is clicked.
    const ProcessResult outside = helper(*desktop_, {"click-point", "--x", "5000", "--y", "10"});
    EXPECT_EQ(outside.exitStatus, 1);
    EXPECT_EQ(outside.standardError, "error: mouse_event_unavailable\n");
    EXPECT_EQ(desktop_->activeWindowProcess(), left_->pid());
}

TEST_F(SwayCommands, MonitorsAnswerUnavailableAtStart) {
    expectMonitorsUnavailable(*desktop_);
}

// Without another keyboard on the seat, each run's keyboard is the seat's first: clients bind
// theirs only when told the seat has one, and a key sent before then reaches no one. Every run
// of a one-character text must land, read from the app itself.
TEST_F(SwayCommands, TheFirstKeyOfAKeyboardNewToAnEmptySeatLands) {
    right_->focus("entry");
    right_->setText("", 0);
    desktop_->takeSeatKeyboardAway();
    std::string expected;
    for (int run = 0; run < 8; ++run) {
        const std::string character = run % 2 == 0 ? "x" : "\xc3\xa9";
        const ProcessResult typed =
            helper(*desktop_, {"type-text", "--text-base64", text::encodeBase64(character)});
        EXPECT_EQ(typed.exitStatus, 0) << typed.standardError;
        expected += character;
        EXPECT_EQ(waitFor([&] { return right_->state("entry").text; },
                          [&](const std::string& text) { return text == expected; }),
                  expected)
            << "run " << run;
    }
}

// The application in front goes mid-typing, closed or killed: the keyboard passes to the window
// behind, which must not receive the rest of the text.
TEST_F(SwayCommands, TypingStopsWhenTheWindowInFrontGoes) {
    for (const Departure departure : {Departure::closesItself, Departure::killed}) {
        SCOPED_TRACE(departure == Departure::closesItself ? "closes itself" : "killed");
        if (!right_) {
            right_ = desktop_->startApp({"--class", "kiv-right"});
        }
        expectTypingStopsWhenTheFrontGoes(*desktop_, right_, *left_, departure);
    }
}

// The data-control owner that serves a pasted text after the run is the forked helper: its
// command line and environment, which any user reads in /proc, show no text, in base64 or plain.
TEST_F(SwayCommands, ThePasteboardHolderShowsNoText) {
    right_->focus("entry");
    right_->setText("", 0);
    const std::string previous = "secret words one";
    const std::string next = "secret words two";
    const std::vector<std::vector<std::string>> runs = {
        {"paste-text", "--text-base64", text::encodeBase64(previous)},
        {"apply-paste-diff", "--previous-text-base64", text::encodeBase64(previous),
         "--next-text-base64", text::encodeBase64(next)},
    };
    const auto environment = desktop_->environment();
    const auto ours = std::find_if(environment.begin(), environment.end(), [](const auto& entry) {
        return entry.starts_with("XDG_RUNTIME_DIR=");
    });
    ASSERT_NE(ours, environment.end());
    for (const auto& arguments : runs) {
        SCOPED_TRACE(arguments[0]);
        const ProcessResult run = helper(*desktop_, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const auto holders = processImages(KIV_HELPER_PATH, *ours);
        ASSERT_FALSE(holders.empty());
        for (const ProcessImage& holder : holders) {
            EXPECT_NE(holder.commandLine.find(arguments[0] + std::string(1, '\0')),
                      std::string::npos);
            for (const std::string& text : {previous, next}) {
                for (const std::string& shown : {text, text::encodeBase64(text)}) {
                    EXPECT_EQ(holder.commandLine.find(shown), std::string::npos) << holder.pid;
                    EXPECT_EQ(holder.environment.find(shown), std::string::npos) << holder.pid;
                }
            }
        }
    }
    EXPECT_EQ(waitFor([&] { return right_->state("entry").text; },
                      [&](const std::string& text) { return text == next; }),
              next);
}

// Which desktop a run takes, and what it loads for it: without WAYLAND_DISPLAY nothing of
// Wayland; with one that names no compositor, the module and its libraries but no desktop, and
// the run answers as on a machine without one.
TEST(DesktopChoice, WaylandIsLoadedOnlyWhenNamedAndUsedOnlyWhenItAnswers) {
    struct Case {
        std::vector<std::string> environment;
        bool loadsWayland;
    };
    for (const Case& c :
         {Case{{}, false}, Case{{"WAYLAND_DISPLAY=/nonexistent/wayland-9"}, true}}) {
        std::vector<std::string> environment = {"LD_DEBUG=files", "PATH=/usr/bin:/bin"};
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        const ProcessResult run = runProcess({KIV_HELPER_PATH, "frontmost-app"}, environment);
        SCOPED_TRACE(c.environment.empty() ? "no WAYLAND_DISPLAY" : c.environment.front());
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardOutput, "{\n}\n");
        EXPECT_EQ(run.standardError.find("libwayland-client") != std::string::npos, c.loadsWayland);
        EXPECT_EQ(run.standardError.find("libxkbcommon") != std::string::npos, c.loadsWayland);
        EXPECT_EQ(run.standardError.find("libX11"), std::string::npos);
    }
}

}  // namespace
}  // namespace kiv::testing
