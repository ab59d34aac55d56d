// The helper on the X11 desktop with the boundary's faults wrapped around it, for the fault
// matrix on a real desktop:
//
//   kiv_faulty_x11_helper FAULTS ATTEMPTS_FILE ARGS...
//
// FAULTS is a desktop file's text of which only its "faults" count; ATTEMPTS_FILE receives, once
// the run is over, how many keyboard events it tried to make.

#include <fstream>
#include <iostream>
#include <string>

#include "KivMacHelper/cli/entry.h"
#include "KivMacHelper/context/terminal_apps.h"
#include "KivMacHelper/platform/faults/faulty_platform.h"
#include "KivMacHelper/platform/sim/desktop_file.h"
#include "KivMacHelper/platform/x11/x11_platform.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: kiv_faulty_x11_helper FAULTS ATTEMPTS_FILE ARGS...\n";
        return 2;
    }
    const auto parsed = kiv::platform::sim::parseDesktop(argv[1]);
    if (!parsed.desktop) {
        std::cerr << "faults: " << parsed.error << "\n";
        return 2;
    }
    const kiv::platform::BoundaryFaults faults = parsed.desktop->faults;
    auto desktop = kiv::platform::x11::X11Platform::connect(
        [](const kiv::platform::RunningApplication& application) {
            return kiv::context::appUsesTerminalKeyBindings(application.localizedName,
                                                            application.bundleIdentifier);
        },
        KIV_MODULE_FOLDER);
    if (!desktop) {
        std::cerr << "no X display\n";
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
