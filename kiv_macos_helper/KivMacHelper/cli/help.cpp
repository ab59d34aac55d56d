#include "KivMacHelper/cli/help.h"

#include <algorithm>

#ifndef KIV_VERSION
#error "KIV_VERSION is set by the build, from the project's version"
#endif

namespace kiv::cli {
namespace {

constexpr std::string_view indent = "  ";

bool subCommandIs(const Arguments& arguments, std::string_view name) {
    return arguments.size() >= 2 && arguments[1] == name;
}

std::string paddedTo(std::string_view text, std::size_t width) {
    std::string padded(text);
    padded.resize(std::max(width, text.size()), ' ');
    return padded;
}

}  // namespace

std::string helpText(std::span<const Command> commands) {
    std::string text =
        "usage: kiv_macos_helper <sub-command> [flags...]\n"
        "       kiv_macos_helper --help | -h | --version\n"
        "\n"
        "Acts once on the application in front and answers with one JSON record on standard\n"
        "output (exit status 0), or with \"error: <message>\" on standard error (exit status 1).\n"
        "Texts (B64) are base64 of UTF-8.\n"
        "\n"
        "sub-commands:\n";
    std::size_t width = 0;
    for (const Command& command : commands) {
        width = std::max(width, command.name.size());
    }
    for (const Command& command : commands) {
        text += std::string(indent) + paddedTo(command.name, width) + "  " +
                std::string(command.summary) + "\n";
        if (!command.usage.empty()) {
            text += std::string(indent) + std::string(width, ' ') + "    " +
                    std::string(command.usage) + "\n";
        }
    }
    text +=
        "\n"
        "flags of the tool itself:\n"
        "  -h, --help  this help\n"
        "  --version   the version\n";
    return text;
}

std::string versionText() {
    return std::string("kiv_macos_helper ") + KIV_VERSION + "\n";
}

bool asksForHelp(const Arguments& arguments) {
    return subCommandIs(arguments, "--help") || subCommandIs(arguments, "-h");
}

bool asksForVersion(const Arguments& arguments) {
    return subCommandIs(arguments, "--version");
}

}  // namespace kiv::cli
