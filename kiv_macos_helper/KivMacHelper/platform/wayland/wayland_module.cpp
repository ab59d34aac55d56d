// The entry of the Wayland backend's module.
#include "KivMacHelper/platform/wayland/wayland_module.h"
#include "KivMacHelper/platform/host/module_loader.h"
#include "KivMacHelper/platform/wayland/wayland_platform.h"

namespace {

std::unique_ptr<kiv::platform::Backend> connect(kiv::platform::TerminalTest isTerminal,
                                                const char* moduleFolder) {
    return kiv::platform::wayland::WaylandPlatform::connect(std::move(isTerminal), moduleFolder);
}

}  // namespace

// Looked up by name with dlsym; everything else of the module stays hidden.
extern "C" __attribute__((visibility("default")))
const kiv::platform::host::BackendModuleEntry kivWaylandModule{kiv::platform::host::moduleVersion,
                                                               connect};
