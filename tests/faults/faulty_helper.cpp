// The helper on a real desktop (Wayland when $WAYLAND_DISPLAY is set, else X11) with the
// boundary's faults wrapped around it, for the fault matrix and the stopped runs there:
//
//   kiv_faulty_helper FAULTS ATTEMPTS_FILE ARGS...
//
// FAULTS is a desktop file's text of which only its "faults" count; ATTEMPTS_FILE receives, once
// the run is over, how many keyboard events it tried to make.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "KivMacHelper/cli/entry.h"
#include "KivMacHelper/context/terminal_apps.h"
#include "KivMacHelper/platform/faults/faulty_platform.h"
#include "KivMacHelper/platform/sim/desktop_file.h"
#include "KivMacHelper/platform/wayland/wayland_platform.h"
#include "KivMacHelper/platform/x11/x11_platform.h"

namespace {

bool usesTerminalKeys(const kiv::platform::RunningApplication& application) {
    return kiv::context::appUsesTerminalKeyBindings(application.localizedName,
                                                    application.bundleIdentifier);
}

std::unique_ptr<kiv::platform::Backend> connectDesktop() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0') {
        return kiv::platform::wayland::WaylandPlatform::connect(usesTerminalKeys,
                                                                KIV_MODULE_FOLDER);
    }
    return kiv::platform::x11::X11Platform::connect(usesTerminalKeys, KIV_MODULE_FOLDER);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: kiv_faulty_helper FAULTS ATTEMPTS_FILE ARGS...\n";
        return 2;
    }
    const auto parsed = kiv::platform::sim::parseDesktop(argv[1]);
    if (!parsed.desktop) {
        std::cerr << "faults: " << parsed.error << "\n";
        return 2;
    }
    const kiv::platform::BoundaryFaults faults = parsed.desktop->faults;
    const auto desktop = connectDesktop();
    if (!desktop) {
        std::cerr << "no desktop\n";
        return 2;
    }
    kiv::platform::FaultyPlatform faulty(desktop->platform(), faults);
    kiv::platform::Platform platform = faulty.platform();
    kiv::cli::Arguments arguments = {argv[0]};
    arguments.insert(arguments.end(), argv + 3, argv + argc);
    const int status = kiv::cli::run(arguments, platform);
    std::ofstream(argv[2]) << faulty.keyboardEventAttempts() << "\n";
    return status;
}
