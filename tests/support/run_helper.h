#pragma once
// Runs the helper's entry point in-process against a simulated desktop.

#include <string>
#include <vector>

#include "KivMacHelper/platform/sim/desktop.h"
#include "KivMacHelper/platform/sim/timeline.h"

namespace kiv::testing {

struct HelperRun {
    int status = -1;
    std::string standardOutput;
    std::string standardError;
    platform::sim::Timeline timeline;
};

// `arguments` start with the sub-command; the program path is added in front.
HelperRun runHelper(platform::sim::Desktop& desktop, const std::vector<std::string>& arguments);

// The base64 of `text`, as the host passes texts.
std::string base64(const std::string& text);

}  // namespace kiv::testing
