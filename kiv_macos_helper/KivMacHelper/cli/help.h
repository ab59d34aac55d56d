#pragma once
// What the tool says of itself: the help, written from the command table the dispatcher runs, so
// that a command or flag cannot be served without being shown, and the version.

#include <span>
#include <string>
#include <string_view>

#include "KivMacHelper/cli/dispatch.h"

namespace kiv::cli {

// The usage line, one line per command with its flags and what it does, and the tool's own flags.
std::string helpText(std::span<const Command> commands);

// "kiv_macos_helper <version>" and a line feed; the version is the build's.
std::string versionText();

// Whether arguments[1] asks for the help or the version, which take the place of a sub-command.
bool asksForHelp(const Arguments& arguments);
bool asksForVersion(const Arguments& arguments);

}  // namespace kiv::cli
