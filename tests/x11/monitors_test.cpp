// Several monitors on one X screen (RandR's monitors, as `xrandr --setmonitor` makes them on a
// large screen): `mouse-location` counts from the bottom left of the primary one, else of the
// first, while clicks stay in the root window's coordinates and land where asked.

// gtest ahead of Xlib: X's headers define None, a name gtest uses.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_helper.h"
#include "tests/x11/support/private_desktop.h"

#ifndef KIV_HELPER_PATH
#error "KIV_HELPER_PATH must name the built helper"
#endif

namespace kiv::testing {
namespace {

struct Monitor {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false;
};

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The test's own connection to the private desktop's X server.
class Screen {
public:
    explicit Screen(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    bool open() const { return display_ != nullptr; }

    // Replaces the server's monitors with `monitors`: the first takes the screen's one output,
    // whose own monitor would otherwise stay listed, the others none.
    void setMonitors(const std::vector<Monitor>& monitors) {
        Display* display = display_.get();
        const Window root = DefaultRootWindow(display);
        for (const Atom name : made_) {
            XRRDeleteMonitor(display, root, name);
        }
        made_.clear();
        XRRScreenResources* resources = XRRGetScreenResources(display, root);
        RROutput output =
            resources != nullptr && resources->noutput > 0 ? resources->outputs[0] : 0;
        for (std::size_t index = 0; index < monitors.size(); ++index) {
            const Monitor& monitor = monitors[index];
            std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> info(
                XRRAllocateMonitor(display, index == 0 && output != 0 ? 1 : 0), XRRFreeMonitors);
            info->name = XInternAtom(display, monitor.name.c_str(), False);
            info->primary = monitor.primary ? True : False;
            info->x = monitor.x;
            info->y = monitor.y;
            info->width = monitor.width;
            info->height = monitor.height;
            // A size in millimetres the server takes as given.
            info->mwidth = monitor.width / 4;
            info->mheight = monitor.height / 4;
            if (info->noutput == 1) {
                info->outputs[0] = output;
            }
            XRRSetMonitor(display, root, info.get());
            made_.push_back(info->name);
        }
        if (resources != nullptr) {
            XRRFreeScreenResources(resources);
        }
        XSync(display, False);
    }

    int monitorCount() const {
        int count = 0;
        XRRMonitorInfo* monitors =
            XRRGetMonitors(display_.get(), DefaultRootWindow(display_.get()), True, &count);
        if (monitors != nullptr) {
            XRRFreeMonitors(monitors);
        }
        return count;
    }

    void warp(int x, int y) const {
        XWarpPointer(display_.get(), 0, DefaultRootWindow(display_.get()), 0, 0, 0, 0, x, y);
        XSync(display_.get(), False);
    }

    std::pair<int, int> pointer() const {
        Window root = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned int mask = 0;
        XQueryPointer(display_.get(), DefaultRootWindow(display_.get()), &root, &child, &x, &y,
                      &windowX, &windowY, &mask);
        return {x, y};
    }

private:
    std::unique_ptr<Display, DisplayClose> display_;
    std::vector<Atom> made_;
};

TEST(SeveralMonitors, MouseLocationCountsFromThePrimaryOnesBottomLeftAndClicksLandWhereAsked) {
    PrivateDesktop desktop;
    Screen screen(desktop.display());
    ASSERT_TRUE(screen.open());
    const auto helper = [&desktop](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), KIV_HELPER_PATH);
        return desktop.run(arguments);
    };
    struct Case {
        std::string label;
        std::vector<Monitor> monitors;
        std::pair<int, int> pointer;  // in the root window
        double x;
        double y;
    };
    // The screen is 1280 by 800.
    const std::vector<Case> cases = {
        {"one monitor, the whole screen",
         {{"kiv-one", 0, 0, 1280, 800, true}},
         {100, 100},
         100,
         700},
        {"the primary on the right, less tall",
         {{"kiv-left", 0, 0, 640, 800, false}, {"kiv-right", 640, 0, 640, 600, true}},
         {700, 100},
         60,
         500},
        {"the primary on the left, lower down",
         {{"kiv-left", 0, 200, 640, 600, true}, {"kiv-right", 640, 0, 640, 800, false}},
         {1000, 750},
         1000,
         50},
        // Above the primary's top edge, and left of it: negative, as on the original desktop.
        {"the pointer on the other monitor",
         {{"kiv-left", 0, 0, 640, 800, false}, {"kiv-right", 640, 200, 640, 600, true}},
         {100, 50},
         -540,
         750},
        {"no primary: the first monitor",
         {{"kiv-top", 0, 0, 1280, 300, false}, {"kiv-bottom", 0, 300, 1280, 500, false}},
         {20, 250},
         20,
         50},
    };
    for (const Case& item : cases) {
        screen.setMonitors(item.monitors);
        ASSERT_EQ(screen.monitorCount(), static_cast<int>(item.monitors.size())) << item.label;
        screen.warp(item.pointer.first, item.pointer.second);
        const ProcessResult run = helper({"mouse-location"});
        ASSERT_EQ(run.exitStatus, 0) << item.label << run.standardError;
        EXPECT_EQ(recordNumber(run.standardOutput, "x"), item.x) << item.label;
        EXPECT_EQ(recordNumber(run.standardOutput, "y"), item.y) << item.label;
    }

    // A click on the second monitor lands in the root window's coordinates, whichever monitor is
    // primary.
    screen.setMonitors(
        {{"kiv-left", 0, 0, 640, 800, false}, {"kiv-right", 640, 200, 640, 600, true}});
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{1000, 300}, {20, 780}}) {
        screen.warp(640, 400);
        const ProcessResult click =
            helper({"click-point", "--x", std::to_string(x), "--y", std::to_string(y)});
        ASSERT_EQ(click.exitStatus, 0) << click.standardError;
        EXPECT_EQ(screen.pointer(), std::make_pair(x, y));
    }
}

}  // namespace
}  // namespace kiv::testing
