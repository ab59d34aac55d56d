// The helper on Wayland desktops of several outputs and scales (sway, KWin): the application on
// the second output (our GTK test app, and GTK 3's and Qt's editors), a click landing where asked
// on each output, and the caret's point, answered reliable, proved by a click there that puts the
// caret back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "KivMacHelper/text/base64.h"
#include "tests/support/run_helper.h"
#include "tests/wayland/support/desktop_commands.h"
#include "tests/x11/support/app_session.h"
#include "tests/x11/support/atspi_probe.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

// Runs the built helper on a private desktop of two outputs and checks its clicks and caret points
// against what the desktop, the test apps and the accessibility bus report. For each layout the
// fixture starts the desktop, then one app per output, keeping the frame each window got. The
// tests then send helper commands and wait for their effect to show. A caret point is proved by a
// round trip: ask for it with the caret at the end, send the caret home, click the point and see
// the caret return.
struct Layout {
    // Becomes the last part of the test's name, so it has to be made of letters and digits and be
    // unique within its suite.
    std::string name;
    DesktopKind kind;
    // The fixture indexes 0 and 1 without a bounds check, so a layout needs at least two outputs.
    std::vector<TestOutput> outputs;
};

// GoogleTest prints the parameter through this when a test fails; without it the message would
// show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const Layout& layout) {
    return out << layout.name;
}

// The right and bottom edges are excluded, so a point on a shared edge belongs to one output: with
// outputs 1280 wide at 0 and 1280, x = 1280 lies on the second alone. The scale plays no part, as
// the sizes are already in layout units.
bool outputHolds(const TestOutput& output, double x, double y) {
    return x >= output.x && y >= output.y && x < output.x + output.width &&
           y < output.y + output.height;
}

std::string describe(const TestOutput& output) {
    return std::to_string(output.width) + "x" + std::to_string(output.height) + " at " +
           std::to_string(output.x) + "," + std::to_string(output.y) + " scale " +
           std::to_string(output.scale);
}

// One test app on each of the first two outputs, the second's in front.
class Outputs : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        desktop_ = std::make_unique<PrivateDesktop>(GetParam().kind, GetParam().outputs);
        // A fatal failure here leaves SetUp before any app starts, and GoogleTest then skips the
        // test body, so the null app pointers are not used.
        ASSERT_EQ(helper(*desktop_, {"request-accessibility"}).exitStatus, 0);
        first_ = startAppOn(0, "kiv-first");
        // Started last so that its window is in front when a test begins. The order also fixes the
        // frames: 0 for the first app, 1 for the second.
        second_ = startAppOn(1, "kiv-second");
    }

    const TestOutput& output(std::size_t index) const { return GetParam().outputs[index]; }

    // Sway opens a window on the focused output; KWin on the one the pointer is on, which a click
    // on its empty desktop moves it to.
    void focusOutput(std::size_t index) {
        if (desktop_->kind() == DesktopKind::sway) {
            // The names count from one, so index 1 is HEADLESS-2.
            const ProcessResult focused = desktop_->run(
                {"swaymsg", "focus", "output", "HEADLESS-" + std::to_string(index + 1)});
            EXPECT_EQ(focused.exitStatus, 0) << focused.standardOutput << focused.standardError;
            return;
        }
        // Five units inside the output's top left corner: 1285, 5 for an output at 1280, 0.
        const TestOutput& place = output(index);
        const ProcessResult moved =
            helper(*desktop_, {"click-point", "--x", std::to_string(place.x + 5), "--y",
                               std::to_string(place.y + 5)});
        EXPECT_EQ(moved.exitStatus, 0) << moved.standardError;
    }

    // The window in front, which must lie on output `index`.
    std::array<int, 4> frontFrameOn(std::size_t index, const std::string& name) {
        const auto frame = desktop_->activeWindowFrame();
        // Not an ASSERT, since those can't be used in a function that returns a value. This check
        // is what catches a missing frame: the zeros put in its place are centred at 0, 0, which
        // the first output holds in every layout here.
        EXPECT_TRUE(frame.has_value());
        const auto place = frame.value_or(std::array<int, 4>{});
        // The centre decides, so a frame that reaches slightly over an edge still counts. Dividing
        // by 2.0 keeps the half of an odd size.
        const double x = place[0] + place[2] / 2.0;
        const double y = place[1] + place[3] / 2.0;
        EXPECT_TRUE(outputHolds(output(index), x, y))
            << name << "'s window centred at " << x << ", " << y << " is not on the output "
            << describe(output(index));
        return place;
    }

    std::unique_ptr<PrivateDesktop::App> startAppOn(std::size_t index, const std::string& name) {
        // Has to come before the start, because the focused output decides where the new window
        // opens.
        focusOutput(index);
        auto app = desktop_->startApp({"--class", name});
        frames_.push_back(frontFrameOn(index, name));
        return app;
    }

    void clickAndExpectFront(double x, double y, const PrivateDesktop::App& app) {
        SCOPED_TRACE("a click at " + std::to_string(x) + ", " + std::to_string(y));
        const ProcessResult click =
            helper(*desktop_, {"click-point", "--x", std::to_string(x), "--y", std::to_string(y)});
        EXPECT_EQ(click.exitStatus, 0) << click.standardError;
        EXPECT_TRUE(has(click, "\"clicked\" : true")) << click.standardOutput;
        // The wait returns the last value it saw, so on a timeout the failure shows which process
        // was in front instead.
        EXPECT_EQ(waitFor([&] { return desktop_->activeWindowProcess(); },
                          [&](int pid) { return pid == app.pid(); }),
                  app.pid());
    }

    // Declared before the apps, so it is destroyed after them: members go in reverse order.
    std::unique_ptr<PrivateDesktop> desktop_;
    std::unique_ptr<PrivateDesktop::App> first_;
    std::unique_ptr<PrivateDesktop::App> second_;
    // Each app's window frame as the compositor placed it, the first's first.
    std::vector<std::array<int, 4>> frames_;
};

// A click towards either corner of each window (on sway, of each output), clear of the title bar's
// buttons, brings that window to the front; a point of the box around the outputs that no output
// shows, and one outside it, are refused.
TEST_P(Outputs, ClickPointLandsWhereAskedOnEachOutput) {
    const TestOutput& first = output(0);
    const TestOutput& second = output(1);
    // Gives a point a quarter of the width and a third of the height in from a corner. A frame of
    // 1280 x 800 at 0, 0 yields 320, 266 for the top left and 960, 533 for the bottom right.
    const auto corner = [this](std::size_t app, bool topLeft) {
        const auto& [x, y, width, height] = frames_[app];
        return topLeft ? std::pair(x + width / 4, y + height / 3)
                       : std::pair(x + width * 3 / 4, y + height * 2 / 3);
    };
    // The apps alternate, starting with the one behind, so each click has to change the window in
    // front. Two clicks in a row on one app would let the second pass without having landed.
    for (const auto& [app, topLeft] :
         {std::pair(0, false), std::pair(1, true), std::pair(0, true), std::pair(1, false)}) {
        const auto [x, y] = corner(static_cast<std::size_t>(app), topLeft);
        clickAndExpectFront(x, y, app == 0 ? *first_ : *second_);
    }

    // The box's left and right edges, whichever side the second output is on. With the second at
    // -1280 they are -1280 and 1280, and the refused points are 1330, 10 and -1330, 10.
    const int left = std::min(first.x, second.x);
    const int right = std::max(first.x + first.width, second.x + second.width);
    std::vector<std::pair<int, int>> refused = {{right + 50, first.y + 10},
                                                {left - 50, first.y + 10}};
    // Under a shorter second output the box has a part that no output shows. For 960 x 540 at
    // 1280, 0 beside a first output 800 high, the point is 1290, 550.
    if (second.height < first.height) {
        refused.emplace_back(second.x + 10, second.y + second.height + 10);
    }
    for (const auto& [x, y] : refused) {
        const ProcessResult outside =
            helper(*desktop_, {"click-point", "--x", std::to_string(x), "--y", std::to_string(y)});
        EXPECT_EQ(outside.exitStatus, 1) << x << ", " << y << ": " << outside.standardOutput;
        EXPECT_EQ(outside.standardError, "error: mouse_event_unavailable\n") << x << ", " << y;
    }
    // The loop's last click brought the second app to the front, so a refused click that still
    // reached the first would show here.
    EXPECT_EQ(desktop_->activeWindowProcess(), second_->pid());
}

// The caret answered reliable lies where the caret is: with the caret moved to the start, a click
// at the point puts it back at the end.
TEST_P(Outputs, TheCaretOnTheSecondOutputIsWhereItIsAnswered) {
    AtspiProbe probe(desktop_->accessibilityBus());
    // Two lengths put the caret at two different places, the ends after 9 and 41 characters.
    for (const std::string text : {"some text", "a longer line of text to click the end of"}) {
        SCOPED_TRACE(text);
        second_->focus("entry");
        // The size counts bytes, which equals the caret's count of characters because the texts
        // are plain ASCII.
        const int end = static_cast<int>(text.size());
        second_->setText(text, end);
        // A loaded machine may show the focus on the accessibility bus a while after the app has
        // it.
        const auto field =
            waitFor([&] { return probe.focused(second_->pid(), true); },
                    [](const auto& found) { return found.has_value(); }, settleLimitMs);
        ASSERT_TRUE(field.has_value()) << second_->log();
        // Wait for the bus to report the new caret before asking for its point, or the answer
        // could belong to an earlier position.
        ASSERT_EQ(waitFor([&] { return probe.caret(*field); },
                          [end](const auto& caret) { return caret == end; }, settleLimitMs),
                  end);
        const ProcessResult point = helper(*desktop_, {"focused-element-point"});
        ASSERT_EQ(point.exitStatus, 0) << point.standardError;
        ASSERT_TRUE(has(point, "\"reliable\" : true")) << point.standardOutput;
        const double x = recordNumber(point.standardOutput, "x");
        const double y = recordNumber(point.standardOutput, "y");
        EXPECT_TRUE(outputHolds(output(1), x, y)) << point.standardOutput;

        desktop_->pressKeys("Home");
        // The caret has to be seen at the start first. Were it still at the end, the last check
        // would pass without the click having done anything.
        ASSERT_EQ(waitFor([&] { return second_->state("entry").caret; },
                          [](int caret) { return caret == 0; }),
                  0);
        const ProcessResult click =
            helper(*desktop_, {"click-point", "--x", std::to_string(x), "--y", std::to_string(y)});
        ASSERT_EQ(click.exitStatus, 0) << click.standardError;
        // Read from the app itself rather than from the accessibility bus.
        EXPECT_EQ(waitFor([&] { return second_->state("entry").caret; },
                          [end](int caret) { return caret == end; }),
                  end)
            << "a click at (" << x << ", " << y << ") did not reach the caret\n"
            << point.standardOutput;
    }
}

// The same for real applications, GTK 3's and Qt's editors, each in turn on the second output.
TEST_P(Outputs, TheCaretOfARealApplicationOnTheSecondOutputIsWhereItIsAnswered) {
    AtspiProbe probe(desktop_->accessibilityBus());
    for (const AppProfile& profile : {mousepad(), featherpad()}) {
        SCOPED_TRACE(profile.label);
        focusOutput(1);
        const auto program =
            desktop_->startProgram(profile.label, profile.argv, profile.environment);
        // The wait also ends once the program has quit, so a crash at start fails promptly and
        // shows the log instead of using up the whole limit.
        ASSERT_EQ(waitFor([&] { return desktop_->activeWindowProcess(); },
                          [&](int pid) { return pid == program->pid() || !program->running(); },
                          startLimitMs),
                  program->pid())
            << program->log();
        // Called for its check alone; the frame it returns is not needed.
        frontFrameOn(1, profile.label);
        const auto field =
            waitFor([&] { return probe.focused(program->pid(), true, profile.multiLine); },
                    [](const auto& found) { return found.has_value(); }, startLimitMs);
        ASSERT_TRUE(field.has_value()) << program->log();

        const std::string text = "some text to click the end of";
        const int end = static_cast<int>(text.size());
        // These programs have no command for setting their text, so the helper inserts it. The
        // caret then stands at 29, the text's length, provided the field was empty before.
        const ProcessResult inserted =
            helper(*desktop_, {"insert-text", "--text-base64", text::encodeBase64(text)});
        ASSERT_EQ(inserted.exitStatus, 0) << inserted.standardError;
        ASSERT_EQ(waitFor([&] { return probe.caret(*field); },
                          [end](const auto& caret) { return caret == end; }, settleLimitMs),
                  end);
        const ProcessResult point = helper(*desktop_, {"focused-element-point"});
        ASSERT_EQ(point.exitStatus, 0) << point.standardError;
        ASSERT_TRUE(has(point, "\"reliable\" : true")) << point.standardOutput;
        const double x = recordNumber(point.standardOutput, "x");
        const double y = recordNumber(point.standardOutput, "y");
        // The frame and the extents serve the failure message only, so a missing one becomes zeros
        // rather than ending the test.
        const auto frame = desktop_->activeWindowFrame().value_or(std::array<int, 4>{});
        const auto extents = probe.extents(*field).value_or(ScreenRect{});
        EXPECT_TRUE(outputHolds(output(1), x, y))
            << point.standardOutput << "the window's frame: " << frame[0] << ", " << frame[1] << " "
            << frame[2] << " x " << frame[3] << "; the field's extents: " << extents.x << ", "
            << extents.y << " " << extents.width << " x " << extents.height;

        desktop_->pressKeys("Home");
        // As with the test app, the caret must have left the end before the click can prove
        // anything. Here the bus is the only source for it.
        ASSERT_EQ(waitFor([&] { return probe.caret(*field); },
                          [](const auto& caret) { return caret == 0; }, settleLimitMs),
                  0);
        const ProcessResult click =
            helper(*desktop_, {"click-point", "--x", std::to_string(x), "--y", std::to_string(y)});
        ASSERT_EQ(click.exitStatus, 0) << click.standardError;
        EXPECT_EQ(waitFor([&] { return probe.caret(*field); },
                          [end](const auto& caret) { return caret == end; }, settleLimitMs),
                  end)
            << "a click at (" << x << ", " << y << ") did not reach the caret\n"
            << point.standardOutput;
    }
}

// Sizes are in layout units, not pixels: at scale 2 an output 800 wide ends where its neighbour
// starts, at 800. The first layout gives negative coordinates, and the second is the only one with
// a shorter output, hence with a refused point inside the box.
INSTANTIATE_TEST_SUITE_P(
    Sway, Outputs,
    ::testing::Values(Layout{"SecondLeftOfTheFirst",
                             DesktopKind::sway,
                             {TestOutput{0, 0, 1280, 800, 1}, TestOutput{-1280, 0, 1280, 800, 1}}},
                      Layout{"SecondShorterAtScale2",
                             DesktopKind::sway,
                             {TestOutput{0, 0, 1280, 800, 1}, TestOutput{1280, 0, 960, 540, 2}}},
                      Layout{"BothAtScale2",
                             DesktopKind::sway,
                             {TestOutput{0, 0, 800, 500, 2}, TestOutput{800, 0, 800, 500, 2}}}),
    [](const auto& instance) { return instance.param.name; });

// Both layouts have outputs of equal height, so only the two points outside the box are tried as
// refused ones.
INSTANTIATE_TEST_SUITE_P(
    Kwin, Outputs,
    ::testing::Values(Layout{"SideBySide",
                             DesktopKind::kwin,
                             {TestOutput{0, 0, 1280, 800, 1}, TestOutput{1280, 0, 1280, 800, 1}}},
                      Layout{"SideBySideAtScale2",
                             DesktopKind::kwin,
                             {TestOutput{0, 0, 800, 500, 2}, TestOutput{800, 0, 800, 500, 2}}}),
    [](const auto& instance) { return instance.param.name; });

}  // namespace
}  // namespace kiv::testing
