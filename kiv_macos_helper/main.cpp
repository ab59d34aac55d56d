// Process entry: the host's services, then one request.

#include "KivMacHelper/cli/entry.h"
#include "KivMacHelper/platform/host/host_platform.h"

int main(int argc, char** argv) {
    const kiv::cli::Arguments arguments(argv, argv + argc);
    kiv::platform::host::HostPlatform host;
    kiv::platform::Platform platform = host.platform();
    return kiv::cli::run(arguments, platform);
}
