#pragma once
// Runs the helper's entry point in-process against a simulated desktop.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The whole number a record (standard output) holds under `key`, or nothing: for a member such as
// "modifierWaitMs" whose exact value a test leaves to the one test that pins the waits.
std::optional<std::int64_t> recordInteger(std::string_view record, std::string_view key);

// The number a record holds under `key` ("x", "y", ...); NaN when it holds none, which no
// expectation of a number then meets.
double recordNumber(const std::string& record, const std::string& key);

}  // namespace kiv::testing
