// Waiting for the application in front to handle what was sent, on a private X server, with
// windows of our own standing in for the application.

#include <gtest/gtest.h>

#include <memory>

#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/input_target.h"
#include "KivMacHelper/platform/x11/ping_waits.h"
#include "tests/x11/support/client_window.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

using platform::x11::DisplayConnection;
using platform::x11::InputTarget;
using platform::x11::PingWaits;

// Moves on a little each time it is read, so that a wait which runs out its time ends soon
// and shows in how often it looked.
class SteppingClock final : public platform::Clock {
public:
    double now() override { return ++reads * 0.001; }
    void sleep(double seconds) override { slept += seconds; }
    int reads = 0;
    double slept = 0;
};

class PingWaitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { desktop_ = std::make_unique<PrivateDesktop>(); }
    static void TearDownTestSuite() { desktop_.reset(); }

    void SetUp() override {
        helper_ = DisplayConnection::open(desktop_->display().c_str());
        ASSERT_NE(helper_, nullptr);
        target_ = std::make_unique<InputTarget>(*helper_);
    }
    // The waits of a run whose first event went to `front`, shown and active.
    PingWaits pingsTo(ClientWindow& front) {
        EXPECT_TRUE(front.showAndWaitUntilActive());
        target_->pin();
        return PingWaits(*helper_, clock_, *target_);
    }

    static std::unique_ptr<PrivateDesktop> desktop_;
    std::unique_ptr<DisplayConnection> helper_;
    std::unique_ptr<InputTarget> target_;
    SteppingClock clock_;
};

std::unique_ptr<PrivateDesktop> PingWaitsTest::desktop_;

// Far fewer looks at the clock than a wait that runs out its second would take.
constexpr int beforeGivingUp = 500;

TEST_F(PingWaitsTest, EachWaitEndsWithTheWindowsAnswer) {
    ClientWindow front(desktop_->display(), true);
    front.answerPings();
    PingWaits pings = pingsTo(front);
    for (int wait = 0; wait < 3; ++wait) {
        pings.waitUntilHandled();
    }
    EXPECT_EQ(front.pingsSeen, 3);
    EXPECT_LT(clock_.reads, beforeGivingUp);
    EXPECT_EQ(clock_.slept, 0);
}

TEST_F(PingWaitsTest, AWindowWithoutPingsIsGivenAWhileAndNeverPinged) {
    ClientWindow front(desktop_->display(), false);
    front.answerPings();
    PingWaits pings = pingsTo(front);
    pings.waitUntilHandled();
    pings.waitUntilHandled();
    EXPECT_GT(clock_.slept, 0);
    EXPECT_EQ(front.pingsSeen, 0);
}

// Its protocols were learnt while it lived; the failed ping ends the wait, not the time.
TEST_F(PingWaitsTest, AWindowGoneSinceTheLastWaitEndsTheNextAtOnce) {
    ClientWindow front(desktop_->display(), true);
    front.answerPings();
    PingWaits pings = pingsTo(front);
    pings.waitUntilHandled();
    front.destroy();
    const int readsBefore = clock_.reads;
    pings.waitUntilHandled();
    EXPECT_LT(clock_.reads - readsBefore, beforeGivingUp);
}

// The run's window has left the front: the window now active is not the one the input went to,
// and nothing more will go to the run's.
TEST_F(PingWaitsTest, AWaitEndsAtOnceOnceAnotherWindowIsInFront) {
    ClientWindow front(desktop_->display(), true);
    ClientWindow other(desktop_->display(), true);
    PingWaits pings = pingsTo(front);
    ASSERT_TRUE(other.showAndWaitUntilActive());
    front.answerPings();
    other.answerPings();
    pings.waitUntilHandled();
    EXPECT_EQ(front.pingsSeen, 0);
    EXPECT_EQ(other.pingsSeen, 0);
    EXPECT_LT(clock_.reads, beforeGivingUp);
}

// Before the run posted anything, a wait is for the window in front now.
TEST_F(PingWaitsTest, BeforeTheFirstEventTheActiveWindowIsPinged) {
    ClientWindow behind(desktop_->display(), true);
    ClientWindow front(desktop_->display(), true);
    ASSERT_TRUE(behind.showAndWaitUntilActive());
    ASSERT_TRUE(front.showAndWaitUntilActive());
    behind.answerPings();
    front.answerPings();
    PingWaits pings(*helper_, clock_, *target_);
    pings.waitUntilHandled();
    EXPECT_EQ(front.pingsSeen, 1);
    EXPECT_EQ(behind.pingsSeen, 0);
}

}  // namespace
}  // namespace kiv::testing
