// Whether a run's input may still go to the window it began in, on a private X server with a
// window manager, with windows of our own standing in for the applications.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/input_target.h"
#include "tests/x11/support/client_window.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

using platform::x11::DisplayConnection;
using platform::x11::InputTarget;

class InputTargetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { desktop_ = std::make_unique<PrivateDesktop>(); }
    static void TearDownTestSuite() { desktop_.reset(); }

    static std::unique_ptr<PrivateDesktop> desktop_;
};

std::unique_ptr<PrivateDesktop> InputTargetTest::desktop_;

// Asks until the answer is false or a fifth of a second has passed: the server's word of a change
// reaches the connection a moment after the change.
bool staysInFront(InputTarget& target) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!target.stillInFront()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(InputTargetTest, TheRunsWindowHoldsUntilItIsGoneOrAnotherIsInFront) {
    struct Case {
        std::string label;
        std::function<void(ClientWindow& front, ClientWindow& other)> change;
        bool inFront;
        // Whether the window can then be made active again.
        bool comesBack = false;
    };
    const std::vector<Case> cases = {
        {"nothing happens", [](ClientWindow&, ClientWindow&) {}, true},
        {"the window is made active again",
         [](ClientWindow& front, ClientWindow&) { EXPECT_TRUE(front.activate()); }, true},
        {"the window is destroyed", [](ClientWindow& front, ClientWindow&) { front.destroy(); },
         false},
        {"the window is hidden", [](ClientWindow& front, ClientWindow&) { front.unmap(); }, false},
        {"another window is made active",
         [](ClientWindow&, ClientWindow& other) { EXPECT_TRUE(other.activate()); }, false, true},
    };
    for (const Case& c : cases) {
        ClientWindow other(desktop_->display(), false);
        ClientWindow front(desktop_->display(), false);
        ASSERT_TRUE(other.showAndWaitUntilActive()) << c.label;
        ASSERT_TRUE(front.showAndWaitUntilActive()) << c.label;
        const auto helper = DisplayConnection::open(desktop_->display().c_str());
        InputTarget target(*helper);
        target.pin();
        ASSERT_TRUE(target.stillInFront()) << c.label;
        EXPECT_EQ(target.window(), front.window()) << c.label;

        c.change(front, other);
        EXPECT_EQ(staysInFront(target), c.inFront) << c.label;
        EXPECT_EQ(target.window().has_value(), c.inFront) << c.label;
        if (c.comesBack) {
            // Lost for the rest of the run, even once the window is back in front.
            EXPECT_TRUE(front.activate()) << c.label;
            EXPECT_FALSE(target.stillInFront()) << c.label;
        }
    }
}

// A later pin names no other window: the run's window is the one of its first event.
TEST_F(InputTargetTest, TheWindowIsTheOneActiveAtTheFirstEvent) {
    ClientWindow first(desktop_->display(), false);
    ClientWindow second(desktop_->display(), false);
    ASSERT_TRUE(first.showAndWaitUntilActive());
    const auto helper = DisplayConnection::open(desktop_->display().c_str());
    InputTarget target(*helper);
    EXPECT_FALSE(target.pinned());
    EXPECT_EQ(target.activeNow(), first.window());
    target.pin();
    ASSERT_TRUE(second.showAndWaitUntilActive());
    target.pin();
    EXPECT_FALSE(staysInFront(target));
    EXPECT_FALSE(target.window());
}

}  // namespace
}  // namespace kiv::testing
