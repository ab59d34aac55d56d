// A toolkit's units learnt from the frame it reports for its window against the places the X
// server has for it, and a caret's rectangle taken through them onto the screen.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/atspi/toolkit_units.h"
#include "KivMacHelper/platform/x11/window_scale.h"

namespace kiv::platform::x11 {
namespace {

struct UnitsCase {
    std::string label;
    Rect toolkitFrame;
    std::vector<Rect> places;
    // Where the caret the toolkit reports at (100, 50), 0 x 18, lies on the screen; nothing when
    // no units can be known.
    std::optional<Rect> caret;
};

const Rect screenWide{{0, 0}, {1280, 800}};

TEST(ToolkitUnits, TakeTheCaretOntoTheScreenOrAreUnknown) {
    const std::vector<UnitsCase> cases = {
        {"unscaled, as the server has it", screenWide, {screenWide}, Rect{{100, 50}, {0, 18}}},
        {"GDK_SCALE=2 on the whole screen",
         {{0, 0}, {640, 400}},
         {screenWide},
         Rect{{200, 100}, {0, 36}}},
        // Qt counts a window's place from its screen's origin; only the window's own place
        // and size tell where its units lie.
        {"scale 2 in a window away from the origin",
         {{60, 40}, {300, 200}},
         {Rect{{420, 180}, {600, 400}}},
         Rect{{500, 200}, {0, 36}}},
        {"scale 1.5, each side rounded",
         {{0, 0}, {853, 533}},
         {screenWide},
         Rect{{150, 75}, {0, 27}}},
        // GTK reports the window manager's frame, titlebar included.
        {"the frame around the window",
         {{10, 10}, {1000, 724}},
         {Rect{{12, 34}, {996, 698}}, Rect{{10, 10}, {1000, 724}}},
         Rect{{100, 50}, {0, 18}}},
        {"scale 2 of the frame around the window",
         {{5, 5}, {500, 362}},
         {Rect{{12, 34}, {996, 698}}, Rect{{10, 10}, {1000, 724}}},
         Rect{{200, 100}, {0, 36}}},
        // LibreOffice's document window, its status bar below it.
        {"the window's top part", {{0, 0}, {1280, 775}}, {screenWide}, Rect{{100, 50}, {0, 18}}},
        {"a scaled window's top part", {{0, 0}, {640, 387}}, {screenWide}, std::nullopt},
        {"a top part of another width", {{0, 0}, {1000, 775}}, {screenWide}, std::nullopt},
        {"a frame of another shape", {{0, 0}, {640, 300}}, {screenWide}, std::nullopt},
        {"a frame a titlebar taller than the window",
         {{0, 0}, {1280, 824}},
         {screenWide},
         std::nullopt},
        {"an empty frame", {{0, 0}, {0, 0}}, {screenWide}, std::nullopt},
        {"too small a frame to tell a scale",
         {{0, 0}, {20, 12}},
         {Rect{{0, 0}, {40, 24}}},
         std::nullopt},
        {"no window", {{0, 0}, {640, 400}}, {}, std::nullopt},
    };
    for (const UnitsCase& item : cases) {
        const auto units = toolkitUnitsOf(item.toolkitFrame, item.places);
        ASSERT_EQ(units.has_value(), item.caret.has_value()) << item.label;
        if (!units) {
            continue;
        }
        const Rect caret = atspi::toScreen(*units, Rect{{100, 50}, {0, 18}});
        EXPECT_NEAR(caret.origin.x, item.caret->origin.x, 1) << item.label;
        EXPECT_NEAR(caret.origin.y, item.caret->origin.y, 1) << item.label;
        EXPECT_NEAR(caret.size.height, item.caret->size.height, 0.5) << item.label;
        EXPECT_EQ(caret.size.width, 0) << item.label;
    }
}

}  // namespace
}  // namespace kiv::platform::x11
