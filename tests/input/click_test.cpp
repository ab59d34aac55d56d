// "click-point" from end to end on the simulated desktop.

#include "KivMacHelper/input/click.h"

#include <gtest/gtest.h>

#include <limits>

#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "KivMacHelper/report/helper_failure.h"
#include "tests/support/answer.h"
#include "tests/support/run_helper.h"
#include "tests/support/timeline_text.h"

namespace kiv {
namespace {

using Lines = std::vector<std::string>;

// The coordinates arrive as text and come back as numbers: 2.1e2 is read as 210 and echoed in that
// form, while 124.5 keeps its fraction.
TEST(ClickPoint, MovesPressesAndReleasesAtThePointAndEchoesIt) {
    platform::sim::Desktop desktop;
    desktop.focus->value = "hello world";
    const auto run = testing::runHelper(desktop, {"click-point", "--x", "124.5", "--y", "2.1e2"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardOutput,
              "{\n  \"clicked\" : true,\n  \"mode\" : \"focus-click\",\n  \"x\" : 124.5,\n"
              "  \"y\" : 210\n}\n");
    // Both writes to standard output follow the mouse events, so the record reports a click only
    // once its move, press and release have been posted.
    EXPECT_EQ(testing::describe(run.timeline),
              (Lines{"mouse 5 at 124.5,210 source=1", "mouse 1 at 124.5,210 source=1",
                     "mouse 2 at 124.5,210 source=1", "stdout", "stdout"}));
    // The field's layout starts at x 100 with 8 points per character: 124.5 is nearest to 3.
    EXPECT_EQ(desktop.focus->selection, (platform::Range{3, 0}));
}

TEST(ClickPoint, FailsBeforePostingAnything) {
    platform::sim::Desktop untrusted;
    untrusted.trusted = false;
    platform::sim::Desktop noMouse;
    noMouse.faults.mouseEventsFail = true;
    // Elements of a braced list are const, so each pair is bound by value to give the run a
    // desktop it can change.
    for (auto [desktop, message] : {std::pair{untrusted, "accessibility_not_trusted"},
                                    std::pair{noMouse, "mouse_event_unavailable"}}) {
        const auto run = testing::runHelper(desktop, {"click-point", "--x", "1", "--y", "2"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError, std::string("error: ") + message + "\n");
        // The exit status alone would not show that the click was held back; this does, down to
        // the first move.
        EXPECT_EQ(testing::describe(run.timeline, {"mouse"}), Lines{});
    }
}

// No screen holds a point that is not finite: the command line refuses such a number, and the
// click refuses it again before anything is posted. Far points are on the simulated screen, which
// has no size; a real desktop refuses them as well (tests/x11/).
TEST(ClickPoint, APointOnNoScreenIsRefusedBeforeAnythingIsPosted) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<platform::Point> offScreen = {{nan, 10}, {10, nan}, {inf, 10}, {10, -inf}};
    for (const platform::Point point : offScreen) {
        platform::sim::Desktop desktop;
        platform::sim::SimulatedDesktop simulated{desktop};
        platform::Platform platform = simulated.platform();
        report::Answer answer = testing::answerTo(simulated);
        try {
            input::clickPoint(platform, answer, point.x, point.y);
            ADD_FAILURE() << point.x << "," << point.y << " clicked";
        } catch (const report::HelperFailure& failure) {
            EXPECT_EQ(failure.message(), "mouse_event_unavailable");
        }
        EXPECT_EQ(testing::describe(simulated.timeline()), Lines{}) << point.x << "," << point.y;
    }
    platform::sim::Desktop desktop;
    for (const std::string x : {"1e300", "-1e9", "70000"}) {
        const auto run = testing::runHelper(desktop, {"click-point", "--x", x, "--y", "5"});
        EXPECT_EQ(run.status, 0) << x;
    }
}

}  // namespace
}  // namespace kiv
