#pragma once
// The sub-commands: each one's name, and what it does with the argument list.

#include <span>
#include <string_view>

#include "KivMacHelper/cli/flags.h"
#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/answer.h"

namespace kiv::cli {

struct Command {
    std::string_view name;
    // The flags it reads, as the help shows them (optional ones in brackets), and what it does.
    std::string_view usage;
    std::string_view summary;
    // Decodes the command's flags in order (the first bad one ends the run before anything is
    // touched), then runs the operation, which sends the run's record or throws HelperFailure.
    void (*run)(const Arguments& arguments, platform::Platform& platform, report::Answer& answer);
};

std::span<const Command> commandTable();

// Runs the sub-command named by arguments[1]. Fails with "missing command" or "unknown command".
void dispatch(const Arguments& arguments, platform::Platform& platform, report::Answer& answer);

}  // namespace kiv::cli
