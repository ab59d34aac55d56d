/*
 * Runs the command-line entry point in-process on a simulated desktop and gathers its status,
 * output and timeline. The two record readers find a number by searching the text for the quoted
 * key followed by ` : `, without parsing JSON, so the spacing must match exactly and the first
 * match wins.
 */
#include "tests/support/run_helper.h"

#include <charconv>
#include <limits>

#include "KivMacHelper/cli/entry.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "KivMacHelper/text/base64.h"

namespace kiv::testing {

HelperRun runHelper(platform::sim::Desktop& desktop, const std::vector<std::string>& arguments) {
    platform::sim::SimulatedDesktop simulated(desktop);
    platform::Platform platform = simulated.platform();
    std::vector<std::string> all = {"kiv_macos_helper"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    HelperRun run;
    run.status = cli::run(all, platform);
    // Read only after the run has returned, and kept in `run` because `simulated` ends with this
    // function.
    run.standardOutput = simulated.standardOutput();
    run.standardError = simulated.standardError();
    run.timeline = simulated.timeline();
    return run;
}

std::string base64(const std::string& text) {
    return text::encodeBase64(text);
}

std::optional<std::int64_t> recordInteger(std::string_view record, std::string_view key) {
    // Appended piece by piece: GCC 12's -O3 sees an overlap in the chain of + that is not there.
    std::string member = "\"";
    member.append(key).append("\" : ");
    const auto at = record.find(member);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* first = record.data() + at + member.size();
    const auto [end, error] = std::from_chars(first, record.data() + record.size(), value);
    // Parsing stops at the first non-digit, so `250,` gives 250; a quoted value or one beyond 64
    // bits gives nothing.
    if (error != std::errc() || end == first) {
        return std::nullopt;
    }
    return value;
}

double recordNumber(const std::string& record, const std::string& key) {
    const auto at = record.find("\"" + key + "\" : ");
    // The 5 covers two quotes and ` : `: in `{"x" : 12.5}` the match is at 1 and the number starts
    // at 1 + 1 + 5 = 7. A key whose value is not numeric makes std::stod throw instead of giving
    // NaN.
    return at == std::string::npos ? std::numeric_limits<double>::quiet_NaN()
                                   : std::stod(record.substr(at + key.size() + 5));
}

}  // namespace kiv::testing
