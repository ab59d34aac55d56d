#include "tests/macos/route/routes.h"

#include <gtest/gtest.h>

#include "tests/macos/route/macos_run.h"
#include "tests/support/timeline_text.h"

namespace kiv::testing {
namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

std::string commandOf(const std::vector<std::string>& arguments) {
    return arguments.empty() ? "(no arguments)" : arguments.front();
}

bool sameTimeline(const platform::sim::Timeline& first, const platform::sim::Timeline& second) {
    if (first.size() != second.size()) {
        return false;
    }
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i].time != second[i].time || !(first[i].event == second[i].event)) {
            return false;
        }
    }
    return true;
}

void expectSameRun(const HelperRun& direct, const HelperRun& macos,
                   const platform::sim::Desktop& directDesktop,
                   const platform::sim::Desktop& macosDesktop, const std::string& label) {
    EXPECT_EQ(macos.status, direct.status) << label;
    EXPECT_EQ(macos.standardOutput, direct.standardOutput) << label;
    EXPECT_EQ(macos.standardError, direct.standardError) << label;
    EXPECT_TRUE(sameTimeline(macos.timeline, direct.timeline))
        << label << ": the timelines differ\nthrough macOS:\n"
        << joined(describe(macos.timeline, Detail::exact)) << "directly:\n"
        << joined(describe(direct.timeline, Detail::exact));
    EXPECT_TRUE(macosDesktop == directDesktop) << label << ": the desktops differ afterwards";
}

}  // namespace

std::string routeName(Route route) {
    return route == Route::direct ? "Direct" : "ThroughMacos";
}

HelperRun runHelperBy(Route route, platform::sim::Desktop& desktop,
                      const std::vector<std::string>& arguments, Agreement agreement) {
    if (route == Route::direct) {
        return runHelper(desktop, arguments);
    }
    platform::sim::Desktop directDesktop = desktop;
    MacosHelperRun macos = runHelperThroughMacos(desktop, arguments);
    const std::string label = commandOf(arguments) + " through the macOS backend";
    EXPECT_TRUE(macos.references.clean()) << label << ": the frameworks' references\n"
                                          << emulation::describe(macos.references);
    if (agreement == Agreement::required) {
        const HelperRun direct = runHelper(directDesktop, arguments);
        expectSameRun(direct, macos.run, directDesktop, desktop, label);
    }
    return std::move(macos.run);
}

}  // namespace kiv::testing
