#pragma once
// What the tests of the helper's commands on a private Wayland desktop share: waiting for what
// comes in its own time, running the helper or another program on the desktop, and looking into
// the record it answered. The test target defines KIV_HELPER_PATH, the built helper.

#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <vector>

#include "tests/x11/support/private_desktop.h"

#ifndef KIV_HELPER_PATH
#error "KIV_HELPER_PATH must name the built helper"
#endif

namespace kiv::testing {

// Calls `probe` until `done` holds for what it returns or about ten seconds pass; the last value.
// A safety net for what comes in its own time, not a measurement.
template <typename Probe, typename Done>
auto waitFor(Probe probe, Done done) {
    auto value = probe();
    for (int attempt = 0; attempt < 200 && !done(value); ++attempt) {
        ::poll(nullptr, 0, 50);
        value = probe();
    }
    return value;
}

inline ProcessResult run(const PrivateDesktop& desktop, const std::string& program,
                         const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return desktop.run(argv);
}

inline ProcessResult helper(const PrivateDesktop& desktop,
                            const std::vector<std::string>& arguments) {
    return run(desktop, KIV_HELPER_PATH, arguments);
}

inline bool has(const ProcessResult& result, const std::string& piece) {
    return result.standardOutput.find(piece) != std::string::npos;
}

// An ordinary Wayland client sees no input but its own: both monitors refuse at start.
inline void expectMonitorsUnavailable(const PrivateDesktop& desktop) {
    for (const std::string monitor : {"any-key-monitor", "fn-monitor"}) {
        const ProcessResult result = helper(desktop, {monitor});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError,
                  "error: " + std::string(monitor == "fn-monitor" ? "fn" : "any_key") +
                      "_monitor_unavailable\n");
    }
}

}  // namespace kiv::testing
