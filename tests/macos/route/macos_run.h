#pragma once
// Runs the helper's entry point in-process through the macOS backend: its four services over the
// emulated frameworks, which answer from a simulated desktop (the desktop's boundary faults
// beneath them), with the desktop's clock, console and run control, as runHelper runs it on the
// simulated desktop directly.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/console.h"
#include "KivMacHelper/platform/sim/desktop.h"
#include "tests/macos/emulation/framework_session.h"
#include "tests/support/run_helper.h"

namespace kiv::testing {

struct MacosHelperRun {
    HelperRun run;
    // What the run did with the frameworks' references, once the backend was gone.
    emulation::ReferenceVerdict references;
    // The posts the desktop did not take, which the framework does not tell of.
    std::int64_t refusedPosts = 0;
    // How many framework objects the run was handed, and the accessibility messaging timeout it
    // set last.
    std::int64_t objectsMade = 0;
    std::optional<double> messagingTimeout;
};

// `echo`, when given, receives the helper's bytes as they are written, as kiv-sim passes them on.
MacosHelperRun runHelperThroughMacos(platform::sim::Desktop& desktop,
                                     const std::vector<std::string>& arguments,
                                     platform::Console* echo = nullptr);

}  // namespace kiv::testing
