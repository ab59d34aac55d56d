// The wait before a paste key for the application in front to have its questions to the
// clipboard's new holder answered, on a private X server, with windows of our own standing in for
// the application and for other owners of the CLIPBOARD.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/holder_sync.h"
#include "KivMacHelper/platform/x11/input_target.h"
#include "KivMacHelper/platform/x11/pasteboard_owner.h"
#include "KivMacHelper/platform/x11/ping_waits.h"
#include "tests/x11/support/client_window.h"
#include "tests/x11/support/private_desktop.h"

// After GoogleTest: Xlib's macros.
#include <X11/Xatom.h>

namespace kiv::testing {
namespace {

using platform::x11::DisplayConnection;
using platform::x11::HolderSync;
using platform::x11::InputTarget;
using platform::x11::PingWaits;

// Moves on 10 ms each time it is read, so that a wait which runs out its second ends soon.
class SteppingClock final : public platform::Clock {
public:
    double now() override { return ++reads * 0.01; }
    void sleep(double seconds) override { slept += seconds; }
    int reads = 0;
    double slept = 0;
};

// Who owns the CLIPBOARD when the paste key is about to go.
enum class Owner {
    ours,        // a holder started as a run starts it
    nobody,      // no owner at all
    foreign,     // another program's window
    oursSilent,  // a window marked as our holder's that never answers (wedged)
};

// A window of a connection of its own that owns the CLIPBOARD and reads nothing.
class StandInOwner {
public:
    StandInOwner(const std::string& display, bool marked)
        : connection_(DisplayConnection::open(display.c_str())) {
        Display* owner = connection_->get();
        const Window window = XCreateSimpleWindow(owner, connection_->root(), 0, 0, 1, 1, 0, 0, 0);
        if (marked) {
            const long zero = 0;
            XChangeProperty(owner, window, connection_->atom(platform::x11::holderSyncName),
                            XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&zero), 1);
        }
        XSetSelectionOwner(owner, connection_->atom("CLIPBOARD"), window, CurrentTime);
        XSync(owner, False);
    }

private:
    std::unique_ptr<DisplayConnection> connection_;
};

class HolderSyncTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { desktop_ = std::make_unique<PrivateDesktop>(); }
    static void TearDownTestSuite() { desktop_.reset(); }

    static std::unique_ptr<PrivateDesktop> desktop_;
};

std::unique_ptr<PrivateDesktop> HolderSyncTest::desktop_;

// Far fewer looks at the clock than a wait that runs out its second would take.
constexpr int beforeGivingUp = 50;

TEST_F(HolderSyncTest, WaitsForTheApplicationAndOurHolderOnlyAndRefusesAWedgedHolder) {
    struct Case {
        Owner owner;
        bool answered;
        int pings;  // of the window in front
    };
    const std::vector<Case> cases = {
        {Owner::ours, true, 1},
        {Owner::nobody, true, 0},
        {Owner::foreign, true, 0},
        {Owner::oursSilent, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.owner));
        const auto helper = DisplayConnection::open(desktop_->display().c_str());
        ASSERT_NE(helper, nullptr);
        std::unique_ptr<StandInOwner> standIn;
        if (c.owner == Owner::ours) {
            // Forked before any thread of the test runs.
            ASSERT_GT(platform::x11::detail::startPasteboardOwner(desktop_->display(),
                                                                  {{{"UTF8_STRING", "héllo"}}}, {}),
                      0);
        } else if (c.owner == Owner::nobody) {
            XSetSelectionOwner(helper->get(), helper->atom("CLIPBOARD"), None, CurrentTime);
            XSync(helper->get(), False);
        } else {
            standIn =
                std::make_unique<StandInOwner>(desktop_->display(), c.owner == Owner::oursSilent);
        }
        ClientWindow front(desktop_->display(), true);
        ASSERT_TRUE(front.showAndWaitUntilActive());
        front.answerPings();
        InputTarget target(*helper);
        target.pin();
        SteppingClock clock;
        PingWaits pings(*helper, clock, target);
        HolderSync sync(*helper, clock, target, pings);

        EXPECT_EQ(sync.awaitQuestionsAnswered(), c.answered);
        EXPECT_EQ(front.pingsSeen, c.pings);
        if (c.answered) {
            EXPECT_LT(clock.reads, beforeGivingUp);
        }
    }
}

}  // namespace
}  // namespace kiv::testing
