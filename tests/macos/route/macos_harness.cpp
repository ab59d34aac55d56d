// kiv_macos_harness --desktop FILE -- ARGS...
//
// kiv-sim's run through the macOS backend: the helper's entry point with ARGS, the backend over
// the emulated frameworks backed by the simulated desktop in FILE, the helper's bytes passed
// through as they are written and its status as the exit status, so that the tests that run
// kiv-sim as a process (the monitors, ended by a signal or the run loop's return) run this the
// same way. A run that ends normally with the frameworks' references unclean says so on standard
// error and exits with status 3. The desktop file is only read.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KivMacHelper/platform/host/host_platform.h"
#include "KivMacHelper/platform/sim/desktop_file.h"
#include "tests/macos/route/macos_run.h"

namespace {

constexpr int harnessFailure = 2;
constexpr int uncleanReferences = 3;

int harnessError(const std::string& message) {
    std::fprintf(stderr, "kiv_macos_harness: %s\n", message.c_str());
    return harnessFailure;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::string(argv[1]) != "--desktop" || std::string(argv[3]) != "--") {
        return harnessError("usage: kiv_macos_harness --desktop FILE -- ARGS...");
    }
    std::ifstream file(argv[2], std::ios::binary);
    const std::string json((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    auto parsed = kiv::platform::sim::parseDesktop(json);
    if (!file || !parsed.desktop) {
        return harnessError(std::string(argv[2]) + ": " + parsed.error);
    }
    kiv::platform::host::FileDescriptorConsole console;
    const std::vector<std::string> arguments(argv + 4, argv + argc);
    const auto run = kiv::testing::runHelperThroughMacos(*parsed.desktop, arguments, &console);
    if (!run.references.clean()) {
        std::fputs(kiv::emulation::describe(run.references).c_str(), stderr);
        return uncleanReferences;
    }
    return run.run.status;
}
