// The workspace on a real compositor: the private sway desktop with two of our GTK test apps on
// it, compared with what swaymsg reports of sway's tree.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/wayland/wayland_connection.h"
#include "KivMacHelper/platform/wayland/wayland_workspace.h"
#include "tests/support/process.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::platform::wayland {
namespace testing = kiv::testing;
namespace {

// What swaymsg reports of the views: process, app id, focus, rect and window_rect.
struct ReportedView {
    int pid = 0;
    std::string appId;
    bool focused = false;
    Point contentOrigin;
};

// Walks the tree depth first: a node's own view goes in before those of its children, and tiled
// children before floating ones, so the vector ends up in tree order. A node without an integer
// pid, such as an output or a workspace, adds no view, but its children are still visited.
void collect(const nlohmann::json& node, std::vector<ReportedView>& views) {
    if (node.contains("pid") && node["pid"].is_number_integer()) {
        ReportedView view;
        view.pid = node["pid"].get<int>();
        // A null app_id reads as an empty string here, where get<std::string>() on it would throw.
        view.appId = node.value("app_id", nlohmann::json("")).is_string()
                         ? node["app_id"].get<std::string>()
                         : "";
        view.focused = node["focused"].get<bool>();
        // rect places the container in the layout and window_rect places the content inside that
        // container, so the content's origin is their sum: x of 640 and 2 gives 642.
        view.contentOrigin = {node["rect"]["x"].get<double>() + node["window_rect"]["x"].get<double>(),
                              node["rect"]["y"].get<double>() + node["window_rect"]["y"].get<double>()};
        views.push_back(view);
    }
    // node is const, so operator[] cannot create a missing key: both arrays must be present in the
    // reply, even if empty.
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const auto& child : node[children]) {
            collect(child, views);
        }
    }
}

// Two of our test apps on the private sway desktop, the second in front.
class SwayWorkspace : public ::testing::Test {
protected:
    // Starts the desktop and the apps once for the whole suite. An exception is kept as text in
    // failure_, so that each test can report the reason from SetUp.
    static void SetUpTestSuite() {
        try {
            desktop_ = std::make_unique<testing::PrivateDesktop>(testing::DesktopKind::sway);
            // One after the other, so that sway's tree order is known.
            for (const char* appId : {"org.kiv.WaylandOne", "kiv-wayland-two"}) {
                // The position in apps_ is the index that pidOf takes: 0 for org.kiv.WaylandOne, 1
                // for kiv-wayland-two.
                apps_.push_back(desktop_->startApp({"--class", appId}));
            }
            ::setenv("WAYLAND_DISPLAY", desktop_->waylandDisplay().c_str(), 1);
        } catch (const std::exception& error) {
            failure_ = error.what();
        }
    }
    // The apps go before the desktop they run on. Being static, both would otherwise live until
    // the process exits.
    static void TearDownTestSuite() {
        apps_.clear();
        desktop_.reset();
    }
    // Sets SWAYSOCK anew before each test, because one of the tests removes it from the
    // environment of this shared process.
    void SetUp() override {
        if (!failure_.empty()) {
            // A fatal failure in SetUp keeps googletest from running the test body, and it returns
            // before the null desktop_ is used below.
            FAIL() << failure_;
        }
        ::setenv("SWAYSOCK", desktop_->swaySocket().c_str(), 1);
        connection_ = WaylandConnection::connect();
        ASSERT_TRUE(connection_);
    }

    // Asks sway afresh on each call, so a test that has just activated an app sees the new focus.
    static std::vector<ReportedView> reportedViews() {
        const testing::ProcessResult tree = desktop_->run({"swaymsg", "-t", "get_tree", "-r"});
        // With exceptions turned off by the last argument, output that is no JSON gives a
        // discarded value, and the caller gets an empty list.
        const auto json = nlohmann::json::parse(tree.standardOutput, nullptr, false);
        std::vector<ReportedView> views;
        if (!json.is_discarded()) {
            collect(json, views);
        }
        return views;
    }
    // Gives nothing when no view has the focus, or when the tree could not be read. The tests
    // assert on it before they compare.
    static std::optional<ReportedView> reportedFocus() {
        for (const auto& view : reportedViews()) {
            if (view.focused) {
                return view;
            }
        }
        return std::nullopt;
    }
    static int pidOf(std::size_t app) { return apps_[app]->pid(); }

    static inline std::unique_ptr<testing::PrivateDesktop> desktop_;
    static inline std::vector<std::unique_ptr<testing::PrivateDesktop::App>> apps_;
    static inline std::string failure_;
    std::unique_ptr<WaylandConnection> connection_;
};

TEST_F(SwayWorkspace, FrontmostFollowsSwaysFocusAndActivationMovesIt) {
    WaylandWorkspace workspace(*connection_);
    const auto focused = reportedFocus();
    ASSERT_TRUE(focused);
    const auto frontmost = workspace.frontmostApplication();
    ASSERT_TRUE(frontmost);
    EXPECT_EQ(frontmost->pid, focused->pid);
    EXPECT_EQ(frontmost->bundleIdentifier, focused->appId);

    // Back and forth, so that each app is activated once from behind the other.
    for (const int target : {focused->pid == pidOf(0) ? pidOf(1) : pidOf(0), focused->pid}) {
        // Both targets are fixed before the first round. If app 1 starts with the focus, they are
        // app 0 and then app 1, so the last round also puts back the focus the test began with.
        EXPECT_TRUE(workspace.activate(target, activateIgnoringOtherApps)) << target;
        const auto now = reportedFocus();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->pid, target);
        const auto front = workspace.frontmostApplication();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->pid, target);
    }
}

TEST_F(SwayWorkspace, RunningApplicationsAreBothAppsInTreeOrderAndFoundByProcess) {
    WaylandWorkspace workspace(*connection_);
    // The name is the part of the app id after its last dot, and an id without a dot is its own
    // name.
    const std::vector<RunningApplication> expected = {
        {pidOf(0), "WaylandOne", "org.kiv.WaylandOne"},
        {pidOf(1), "kiv-wayland-two", "kiv-wayland-two"}};
    EXPECT_EQ(workspace.runningApplications(), expected);
    EXPECT_EQ(workspace.runningApplication(pidOf(1)), expected[1]);
    // The test process exists but has no view on this desktop, so it is neither found nor
    // activated.
    EXPECT_EQ(workspace.runningApplication(::getpid()), std::nullopt);
    EXPECT_FALSE(workspace.activate(::getpid(), 0));
    // Wayland tells clients no global pointer position; the workspace answers with the origin.
    EXPECT_EQ(workspace.mouseLocation(), (Point{0, 0}));
}

TEST_F(SwayWorkspace, ActiveWindowIsTheFocusedViewWithItsContentOrigin) {
    WaylandWorkspace workspace(*connection_);
    const auto focused = reportedFocus();
    ASSERT_TRUE(focused);
    const auto active = workspace.activeWindow();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->pid, focused->pid);
    EXPECT_EQ(active->contentOrigin, focused->contentOrigin);
}

TEST_F(SwayWorkspace, WithoutSwaysIpcOnlyTheFrontmostIsKnownWithoutItsProcess) {
    const auto focused = reportedFocus();
    ASSERT_TRUE(focused);
    ::unsetenv("SWAYSOCK");
    // Has to be constructed after SWAYSOCK is gone, so that it starts without sway's IPC. The next
    // SetUp sets the variable again.
    WaylandWorkspace workspace(*connection_);
    const auto frontmost = workspace.frontmostApplication();
    ASSERT_TRUE(frontmost);
    // The app id is still known without the IPC, but the process is not, and 0 stands for that.
    EXPECT_EQ(frontmost->pid, 0);
    EXPECT_EQ(frontmost->bundleIdentifier, focused->appId);
    EXPECT_TRUE(workspace.runningApplications().empty());
    EXPECT_EQ(workspace.runningApplication(focused->pid), std::nullopt);
    EXPECT_FALSE(workspace.activate(focused->pid, 0));
    EXPECT_FALSE(workspace.activeWindow());
}

}  // namespace
}  // namespace kiv::platform::wayland
