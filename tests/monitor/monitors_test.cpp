// The two monitors as the host sees them: kiv-sim runs one against a desktop whose user makes the
// scripted input, and its standard output is read line by line. Each runs by both routes: kiv-sim
// on the simulated desktop directly, and kiv_macos_harness through the macOS backend's taps and
// run loop over the emulated frameworks backed by that desktop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/macos/route/routes.h"
#include "tests/support/process.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Modifier changes as members of the desktop's "input" array, without a trailing comma, so that
// the cases can join them with ", ". The flags are a sum: 8519680 is Fn (8388608) plus Shift
// (131072), which lets a case change Shift while Fn stays down.
const std::string fnDown = R"({"type": "flagsChanged", "flags": 8388608})";
const std::string fnAndShift = R"({"type": "flagsChanged", "flags": 8519680})";
const std::string shiftOnly = R"({"type": "flagsChanged", "flags": 131072})";
const std::string noFlags = R"({"type": "flagsChanged", "flags": 0})";

class Monitor : public ::testing::TestWithParam<testing::Route> {
protected:
    void SetUp() override {
        // One folder per test and route: the route follows a slash in the test's name.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        directory_ = fs::temp_directory_path() /
                     ("kiv-monitor-test-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    // Starts `command` under kiv-sim against a desktop made of `desktopJson`.
    std::unique_ptr<testing::RunningProcess> start(const std::string& command,
                                                   const std::string& desktopJson) {
        const std::string desktop = (directory_ / "desktop.json").string();
        std::ofstream(desktop, std::ios::binary) << desktopJson;
        const char* harness =
            GetParam() == testing::Route::direct ? KIV_SIM_PATH : KIV_MACOS_HARNESS_PATH;
        return std::make_unique<testing::RunningProcess>(
            std::vector<std::string>{harness, "--desktop", desktop, "--", command});
    }

    // Everything the monitor writes for `input`: the desktop's run loop returns once the input is
    // delivered, which the monitor answers by aborting.
    testing::ProcessResult runToEnd(const std::string& command, const std::string& input) {
        // Without this fault the run loop would go on after the last event and `wait` would not
        // return. `input` is pasted between the brackets as it stands, so it has to be valid array
        // members.
        const auto process =
            start(command, R"({"faults": {"runLoopReturns": true}, "input": [)" + input + "]}");
        return process->wait();
    }

private:
    fs::path directory_;
};

// `label` names the case in a failure message, since several cases run the same command. `lines`
// is the complete expected output, newlines included, and is empty when the input must go
// unreported.
struct LinesCase {
    std::string label;
    std::string command;
    std::string input;  // the members of the desktop's "input" array
    std::string lines;
};

TEST_P(Monitor, WritesOneLinePerEventOfInterest) {
    const std::vector<LinesCase> cases = {
        {"a held key counts once", "any-key-monitor",
         R"({"type": "keyDown", "keyCode": 4}, {"type": "keyDown", "keyCode": 4, "autorepeat": true},
            {"type": "keyDown", "keyCode": 4, "autorepeat": true}, {"type": "keyUp", "keyCode": 4},
            {"type": "keyDown", "keyCode": 4})",
         "ANY_KEY\nANY_KEY\n"},
        {"releases, moves and modifiers say nothing", "any-key-monitor",
         R"({"type": "keyUp"}, {"type": "mouseUp", "button": 0}, {"type": "mouseUp", "button": 1},
            {"type": "mouseUp", "button": 2}, {"type": "mouseMoved"}, )" +
             shiftOnly,
         ""},
        {"every mouse button going down", "any-key-monitor",
         R"({"type": "mouseDown", "button": 0}, {"type": "mouseDown", "button": 1},
            {"type": "mouseDown", "button": 2}, {"type": "mouseDown", "button": 5},
            {"type": "keyDown"})",
         "MOUSE_DOWN\nMOUSE_DOWN\nMOUSE_DOWN\nMOUSE_DOWN\nANY_KEY\n"},
        {"only Fn transitions, alternating", "fn-monitor",
         fnDown + ", " + fnAndShift + ", " + fnDown + ", " + noFlags + ", " + shiftOnly + ", " +
             noFlags + ", " + fnDown,
         "FN_DOWN\nFN_UP\nFN_DOWN\n"},
        {"Fn held at start shows on the first change", "fn-monitor", fnAndShift, "FN_DOWN\n"},
        {"the Fn monitor listens to modifier changes only", "fn-monitor",
         R"({"type": "keyDown", "flags": 8388608}, {"type": "mouseDown", "flags": 8388608})", ""},
        // The desktop switches a tap off (a slow callback, secure input); the monitor must come
        // back and keep reporting, and the notices themselves are not events.
        {"any-key after the tap was switched off", "any-key-monitor",
         R"({"type": "tapDisabled", "byTimeout": true}, {"type": "keyDown"},
            {"type": "tapDisabled", "byTimeout": false}, {"type": "mouseDown", "button": 1})",
         "ANY_KEY\nMOUSE_DOWN\n"},
        {"fn after the tap was switched off", "fn-monitor",
         fnDown + R"(, {"type": "tapDisabled", "byTimeout": true}, )" + fnDown +
             R"(, {"type": "tapDisabled", "byTimeout": false}, )" + noFlags,
         "FN_DOWN\nFN_UP\n"},
    };
    for (const auto& c : cases) {
        const auto result = runToEnd(c.command, c.input);
        EXPECT_EQ(result.standardOutput, c.lines) << c.label;
        // A run loop that returns is fatal: a diagnostic, no error line, no normal exit.
        EXPECT_NE(result.standardError.find("run loop exited unexpectedly"), std::string::npos)
            << c.label;
        EXPECT_NE(result.standardError.rfind("error: ", 0), 0u) << c.label;
        EXPECT_EQ(result.exitStatus, -1) << c.label;
    }
}

TEST_P(Monitor, ReportsAsEventsComeAndRunsUntilKilled) {
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"any-key-monitor", R"({"type": "keyDown"}, {"type": "mouseDown", "button": 2})"},
        {"fn-monitor", fnDown + ", " + noFlags},
    };
    const std::vector<std::string> expected = {"ANY_KEY\nMOUSE_DOWN\n", "FN_DOWN\nFN_UP\n"};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& [command, input] = runs[i];
        const auto process = start(command, R"({"input": [)" + input + "]}");
        EXPECT_EQ(process->readOutputLines(2), expected[i]) << command;
        const auto result = process->kill();
        EXPECT_EQ(result.standardOutput, expected[i]) << command;
        EXPECT_EQ(result.standardError, "") << command;
        EXPECT_EQ(result.exitStatus, -1) << command;
    }
}

// `desktop` is a complete description here, not just the members of its input, because the faults
// and the trust setting lie outside that array.
struct FailureCase {
    std::string command;
    std::string desktop;
    std::string errorLine;
};

TEST_P(Monitor, FailsBeforeListeningWithoutTrustOrWhenTheTapIsRefused) {
    const std::string untrusted = R"({"trusted": false, "input": [{"type": "keyDown"}]})";
    const std::string refused =
        R"({"faults": {"tapRefused": true}, "input": [{"type": "keyDown"}]})";
    const std::string both = R"({"trusted": false, "faults": {"tapRefused": true}})";
    const std::vector<FailureCase> cases = {
        {"any-key-monitor", untrusted, "error: accessibility_not_trusted\n"},
        {"fn-monitor", untrusted, "error: accessibility_not_trusted\n"},
        {"any-key-monitor", both, "error: accessibility_not_trusted\n"},
        {"any-key-monitor", refused, "error: any_key_monitor_unavailable\n"},
        {"fn-monitor", refused, "error: fn_monitor_unavailable\n"},
    };
    for (const auto& c : cases) {
        const auto result = start(c.command, c.desktop)->wait();
        EXPECT_EQ(result.exitStatus, 1) << c.command << " " << c.desktop;
        EXPECT_EQ(result.standardOutput, "") << c.command << " " << c.desktop;
        EXPECT_EQ(result.standardError, c.errorLine) << c.command << " " << c.desktop;
    }
}

std::string routeOf(const ::testing::TestParamInfo<testing::Route>& param) {
    return testing::routeName(param.param);
}

INSTANTIATE_TEST_SUITE_P(, Monitor, ::testing::ValuesIn(testing::bothRoutes), routeOf);

}  // namespace
}  // namespace kiv
