// Where the outputs lie in the compositor's layout, from what it tells of each, and the absolute
// pointer motion to a point of that layout: several outputs, negative origins, outputs of other
// heights and scales.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "KivMacHelper/platform/wayland/output_layout.h"

namespace kiv::platform::wayland {

std::ostream& operator<<(std::ostream& out, const AbsoluteMotion& motion) {
    return out << motion.x << " of " << motion.xExtent << ", " << motion.y << " of "
               << motion.yExtent;
}

namespace {

Rect rect(double x, double y, double width, double height) {
    return {{x, y}, {width, height}};
}

void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_EQ(actual.origin.x, expected.origin.x);
    EXPECT_EQ(actual.origin.y, expected.origin.y);
    EXPECT_EQ(actual.size.width, expected.size.width);
    EXPECT_EQ(actual.size.height, expected.size.height);
}

// wlroots tells every output's geometry as 0,0: the place is xdg-output's; a compositor without it
// leaves wl_output's geometry, and the mode divided by the scale.
TEST(OutputLayout, AnOutputLiesWhereXdgOutputSaysElseWhereWlOutputDoes) {
    struct Case {
        std::string name;
        OutputReport report;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {"wl_output alone", {{0, 0}, 1280, 800, 1, {}, {}}, rect(0, 0, 1280, 800)},
        {"wl_output alone at scale 2",
         {{1280, 0}, 2560, 1600, 2, {}, {}},
         rect(1280, 0, 1280, 800)},
        {"xdg-output to the left",
         {{0, 0}, 1280, 800, 1, Point{-1280, 0}, Size{1280, 800}},
         rect(-1280, 0, 1280, 800)},
        // A rotated or fractionally scaled output: only the logical size is right.
        {"xdg-output rotated",
         {{0, 0}, 1920, 1080, 1, Point{1280, -200}, Size{1080, 1920}},
         rect(1280, -200, 1080, 1920)},
        {"xdg-output's place, no size yet",
         {{0, 0}, 2560, 1600, 2, Point{1280, 0}, {}},
         rect(1280, 0, 1280, 800)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(logicalFrame(c.report), c.expected);
    }
}

TEST(OutputLayout, TheLayoutIsTheBoxAroundEveryOutput) {
    expectRect(layoutBox({}), rect(0, 0, 0, 0));
    expectRect(layoutBox({rect(0, 0, 1280, 800)}), rect(0, 0, 1280, 800));
    expectRect(layoutBox({rect(0, 0, 1280, 800), rect(-1280, 0, 1280, 800)}),
               rect(-1280, 0, 2560, 800));
    // A second output of another height, above the first's top.
    expectRect(layoutBox({rect(0, 0, 1280, 800), rect(1280, -100, 960, 540)}),
               rect(0, -100, 2240, 900));
}

// A point in the box beside a shorter output is on no output: the compositor would move the
// pointer to the nearest one and click there.
TEST(OutputLayout, OnlyAPointThatAnOutputShowsIsOnTheLayout) {
    const std::vector<Rect> outputs = {rect(-1280, 0, 1280, 800), rect(0, 0, 640, 400)};
    struct Case {
        Point point;
        bool held;
    };
    for (const Case& c : {Case{{-1280, 0}, true}, Case{{-1, 799}, true}, Case{{0, 0}, true},
                          Case{{639, 399}, true}, Case{{100, 500}, false}, Case{{640, 10}, false},
                          Case{{-1281, 10}, false}, Case{{-10, 800}, false}}) {
        EXPECT_EQ(outputsHold(outputs, c.point), c.held) << c.point.x << ", " << c.point.y;
    }
    EXPECT_FALSE(outputsHold({}, {0, 0}));
}

// The motion counts from the layout's top left, whatever its origin, over its whole extent.
TEST(OutputLayout, AbsoluteMotionSpansTheWholeLayout) {
    struct Case {
        std::string name;
        Rect layout;
        Point point;
        std::optional<AbsoluteMotion> expected;
    };
    const std::vector<Case> cases = {
        {"one output", rect(0, 0, 1280, 800), {640, 400}, AbsoluteMotion{2560, 1600, 5120, 3200}},
        {"the second of two",
         rect(0, 0, 2560, 800),
         {1920, 100},
         AbsoluteMotion{7680, 400, 10240, 3200}},
        {"left of the origin",
         rect(-1280, 0, 2560, 800),
         {-1280, 0},
         AbsoluteMotion{0, 0, 10240, 3200}},
        {"right of the origin",
         rect(-1280, 0, 2560, 800),
         {100, 799},
         AbsoluteMotion{5520, 3196, 10240, 3200}},
        {"above the origin, a fraction",
         rect(0, -100, 2240, 900),
         {10.5, -99.75},
         AbsoluteMotion{42, 1, 8960, 3600}},
        {"outside", rect(-1280, 0, 2560, 800), {1280, 10}, std::nullopt},
        {"no output", rect(0, 0, 0, 0), {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(absoluteMotionTo(c.layout, c.point), c.expected);
    }
}

}  // namespace
}  // namespace kiv::platform::wayland
