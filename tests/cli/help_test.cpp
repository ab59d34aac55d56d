// The tool's own flags: the help lists what the dispatcher serves, with the flags each command
// really reads, and the version is the build's.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "KivMacHelper/cli/dispatch.h"
#include "KivMacHelper/cli/help.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "tests/support/run_helper.h"

namespace kiv {
namespace {

using testing::runHelper;

// The names the help lists as sub-commands: the first word of each line under "sub-commands:"
// that starts two blanks in, up to the blank line that ends the list.
std::vector<std::string> listedCommands(const std::string& help) {
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line) && line != "sub-commands:") {
    }
    std::vector<std::string> names;
    while (std::getline(lines, line) && !line.empty()) {
        if (line.rfind("  ", 0) == 0 && line[2] != ' ') {
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return names;
}

// The flags a usage string requires, each with a value its decoder accepts: every "--flag VALUE"
// outside brackets.
std::vector<std::string> requiredArguments(std::string_view usage) {
    std::vector<std::string> arguments;
    int depth = 0;
    std::istringstream words{std::string(usage)};
    std::string word;
    while (words >> word) {
        const bool opens = word.front() == '[';
        depth += opens ? 1 : 0;
        if (depth == 0 && word.rfind("--", 0) == 0) {
            arguments.push_back(word);
        } else if (depth == 0 && !arguments.empty()) {
            arguments.push_back(word == "B64"    ? testing::base64("hi")
                                : word == "NAME" ? "Notes"
                                                 : "1");
        }
        depth -= word.back() == ']' ? 1 : 0;
    }
    return arguments;
}

TEST(Help, HelpAndItsShortFormPrintTheHelpWithStatusZeroAndTouchNothing) {
    for (const std::string flag : {"--help", "-h"}) {
        platform::sim::Desktop desktop;
        const platform::sim::Desktop before = desktop;
        const auto run = runHelper(desktop, {flag, "ignored"});
        EXPECT_EQ(run.status, 0) << flag;
        EXPECT_EQ(run.standardOutput, cli::helpText(cli::commandTable())) << flag;
        EXPECT_EQ(run.standardError, "") << flag;
        EXPECT_EQ(desktop, before) << flag;
    }
}

TEST(Help, ListsEveryCommandTheDispatcherServesAndNothingElse) {
    const std::vector<std::string> listed = listedCommands(cli::helpText(cli::commandTable()));
    std::vector<std::string> served;
    for (const auto& command : cli::commandTable()) {
        served.push_back(std::string(command.name));
    }
    EXPECT_EQ(listed, served);
    // Each listed name is one the dispatcher knows (an untrusted desktop stops the commands that
    // would otherwise act or listen).
    for (const auto& name : listed) {
        platform::sim::Desktop desktop;
        desktop.trusted = false;
        EXPECT_NE(runHelper(desktop, {name}).standardError, "error: unknown command\n") << name;
    }
}

TEST(Help, EveryFlagShownAsRequiredIsOneTheCommandCannotRunWithout) {
    for (const auto& command : cli::commandTable()) {
        const std::vector<std::string> required = requiredArguments(command.usage);
        for (std::size_t flag = 0; flag < required.size(); flag += 2) {
            std::vector<std::string> arguments = {std::string(command.name)};
            for (std::size_t i = 0; i < required.size(); i += 2) {
                if (i != flag) {
                    arguments.insert(arguments.end(), {required[i], required[i + 1]});
                }
            }
            platform::sim::Desktop desktop;
            EXPECT_EQ(runHelper(desktop, arguments).standardError,
                      "error: missing " + required[flag] + "\n")
                << command.name;
        }
    }
    // The usage strings this reads are the ones the parser was written for.
    EXPECT_EQ(requiredArguments("--x X --y Y [--require-frontmost-app NAME] [--flag]"),
              (std::vector<std::string>{"--x", "1", "--y", "1"}));
}

TEST(Help, VersionIsTheBuildsWithStatusZero) {
    platform::sim::Desktop desktop;
    const auto run = runHelper(desktop, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardOutput, std::string("kiv_macos_helper ") + KIV_TEST_VERSION + "\n");
    EXPECT_EQ(run.standardError, "");
}

TEST(Help, TheToolsFlagsCountOnlyInPlaceOfTheSubCommand) {
    const std::vector<std::vector<std::string>> cases = {
        {"help"}, {"-help"},   {"--HELP"},   {"-v"},
        {"-V"},   {"version"}, {"--help=1"}, {"--app-name", "--help"}};
    for (const auto& arguments : cases) {
        platform::sim::Desktop desktop;
        const auto run = runHelper(desktop, arguments);
        EXPECT_EQ(run.status, 1) << arguments[0];
        EXPECT_EQ(run.standardOutput, "") << arguments[0];
        EXPECT_EQ(run.standardError, "error: unknown command\n") << arguments[0];
    }
}

}  // namespace
}  // namespace kiv
