// kiv-sim [--desktop FILE] [--timeline FILE] -- ARGS...
// kiv-sim --desktop FILE --show-field
//
// Runs the helper's own entry point with ARGS against a simulated desktop: the desktop held in FILE
// (or the built-in default desktop), passes the helper's bytes through to standard output and
// error, exits with its status, writes the desktop's new state back to FILE and the timeline as
// JSON Lines to the timeline file. Its own errors exit with status 2 and leave the files untouched.
// With --show-field it runs nothing and prints the focused field of the desktop in FILE.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "KivMacHelper/cli/entry.h"
#include "KivMacHelper/platform/host/host_platform.h"
#include "KivMacHelper/platform/sim/desktop_file.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"

namespace {

constexpr int harnessFailure = 2;
constexpr const char* usage =
    "usage: kiv-sim [--desktop FILE] [--timeline FILE] -- ARGS... | kiv-sim --desktop FILE "
    "--show-field";

struct HarnessOptions {
    bool showField = false;
    std::optional<std::string> desktopPath;
    std::optional<std::string> timelinePath;
    std::vector<std::string> helperArguments;
};

int harnessError(const std::string& message) {
    std::fprintf(stderr, "kiv-sim: %s\n", message.c_str());
    return harnessFailure;
}

// Nothing when the command line is not of the usage's form.
std::optional<HarnessOptions> parseOptions(int argc, char** argv) {
    HarnessOptions options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (argument == "--show-field" && !options.showField) {
            options.showField = true;
            continue;
        }
        auto& target = argument == "--desktop"    ? options.desktopPath
                       : argument == "--timeline" ? options.timelinePath
                                                  : options.desktopPath;
        if ((argument != "--desktop" && argument != "--timeline") || i + 1 >= argc || target) {
            return std::nullopt;
        }
        target = argv[++i];
    }
    if (options.showField) {
        return i >= argc && options.desktopPath && !options.timelinePath
                   ? std::optional<HarnessOptions>(options)
                   : std::nullopt;
    }
    if (i >= argc) {
        return std::nullopt;
    }
    options.helperArguments.push_back("kiv_macos_helper");
    options.helperArguments.insert(options.helperArguments.end(), argv + i + 1, argv + argc);
    return options;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    return contents.str();
}

bool writeFile(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << contents;
    file.close();
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        return harnessError(usage);
    }

    kiv::platform::sim::Desktop desktop;
    if (options->desktopPath) {
        const auto contents = readFile(*options->desktopPath);
        if (!contents) {
            return harnessError("cannot read desktop file " + *options->desktopPath);
        }
        auto parsed = kiv::platform::sim::parseDesktop(*contents);
        if (!parsed.desktop) {
            return harnessError("desktop file " + *options->desktopPath + ": " + parsed.error);
        }
        desktop = std::move(*parsed.desktop);
    }

    if (options->showField) {
        std::printf("%s\n", kiv::platform::sim::describeField(desktop).c_str());
        return 0;
    }

    kiv::platform::host::FileDescriptorConsole console;
    kiv::platform::sim::SimulatedDesktop simulated(desktop, &console);
    kiv::platform::Platform platform = simulated.platform();
    const int status = kiv::cli::run(options->helperArguments, platform);

    if (options->desktopPath &&
        !writeFile(*options->desktopPath, kiv::platform::sim::serializeDesktop(desktop))) {
        return harnessError("cannot write desktop file " + *options->desktopPath);
    }
    if (options->timelinePath &&
        !writeFile(*options->timelinePath,
                   kiv::platform::sim::serializeTimeline(simulated.timeline()))) {
        return harnessError("cannot write timeline file " + *options->timelinePath);
    }
    return status;
}
