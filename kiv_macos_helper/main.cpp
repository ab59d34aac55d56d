// Process entry: the desktop's services, then one request. The desktop is the one this OS offers
// (desktop.h); without one, the host backend answers as a machine without a desktop does.

#include "KivMacHelper/cli/entry.h"
#include "KivMacHelper/cli/flags.h"
#include "KivMacHelper/cli/help.h"
#include "KivMacHelper/platform/host/host_platform.h"
#include "desktop.h"

int main(int argc, char** argv) {
    const kiv::cli::Arguments arguments(argv, argv + argc);
    // The texts are copied out: from here on no other user sees them in the command line.
    kiv::cli::blankTextValues({argv, static_cast<std::size_t>(argc)});
    // The help and the version need no desktop: a compositor that hangs cannot hold them up.
    const bool aboutItself =
        kiv::cli::asksForHelp(arguments) || kiv::cli::asksForVersion(arguments);
    if (auto desktop = aboutItself ? nullptr : kiv::connectDesktop()) {
        kiv::platform::Platform platform = desktop->platform();
        return kiv::cli::run(arguments, platform);
    }
    kiv::platform::host::HostPlatform host;
    kiv::platform::Platform platform = host.platform();
    return kiv::cli::run(arguments, platform);
}
