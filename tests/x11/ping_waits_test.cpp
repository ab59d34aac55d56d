// Waiting for the application in front to handle what was sent, on a private X server, with
// windows of our own standing in for the application.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/ping_waits.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

using platform::x11::DisplayConnection;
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

// A top-level window of another client, listing _NET_WM_PING among its protocols or not.
class ClientWindow {
public:
    ClientWindow(const std::string& display, bool answersPings)
        : connection_(DisplayConnection::open(display.c_str())) {
        Display* client = connection_->get();
        window_ = XCreateSimpleWindow(client, connection_->root(), 0, 0, 50, 50, 0, 0, 0);
        if (answersPings) {
            Atom ping = XInternAtom(client, "_NET_WM_PING", False);
            XSetWMProtocols(client, window_, &ping, 1);
        }
        XSync(client, False);
    }
    ~ClientWindow() { stopAnswering(); }

    Window window() const { return window_; }
    void destroy() {
        // Xlib serves one thread per connection.
        stopAnswering();
        XDestroyWindow(connection_->get(), window_);
        XSync(connection_->get(), False);
    }
    // Answers every ping as a client does: back to the root window.
    void answerPings() {
        answerer_ = std::thread([this] {
            Display* client = connection_->get();
            while (!stop_) {
                while (XPending(client) > 0) {
                    XEvent event;
                    XNextEvent(client, &event);
                    if (event.type == ClientMessage) {
                        ++pingsSeen;
                        event.xclient.window = connection_->root();
                        XSendEvent(client, connection_->root(), False,
                                   SubstructureNotifyMask | SubstructureRedirectMask, &event);
                        XFlush(client);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    std::atomic<int> pingsSeen = 0;

private:
    void stopAnswering() {
        stop_ = true;
        if (answerer_.joinable()) {
            answerer_.join();
        }
    }

    std::unique_ptr<DisplayConnection> connection_;
    Window window_ = None;
    std::thread answerer_;
    std::atomic<bool> stop_ = false;
};

class PingWaitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { desktop_ = std::make_unique<PrivateDesktop>(); }
    static void TearDownTestSuite() { desktop_.reset(); }

    void SetUp() override {
        helper_ = DisplayConnection::open(desktop_->display().c_str());
        ASSERT_NE(helper_, nullptr);
    }
    PingWaits pingsTo(const ClientWindow& front) {
        return PingWaits(*helper_, clock_, [this, window = front.window()] {
            // Like the workspace's answer, a round trip.
            XSync(helper_->get(), False);
            return std::optional(window);
        });
    }

    static std::unique_ptr<PrivateDesktop> desktop_;
    std::unique_ptr<DisplayConnection> helper_;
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

}  // namespace
}  // namespace kiv::testing
