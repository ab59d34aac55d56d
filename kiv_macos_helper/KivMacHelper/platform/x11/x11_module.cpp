// The entry of the X11 backend's module.
#include "KivMacHelper/platform/x11/x11_module.h"
#include "KivMacHelper/platform/host/module_loader.h"
#include "KivMacHelper/platform/x11/x11_platform.h"

namespace {

std::unique_ptr<kiv::platform::Backend> connect(kiv::platform::TerminalTest isTerminal,
                                                const char* moduleFolder) {
    return kiv::platform::x11::X11Platform::connect(std::move(isTerminal), moduleFolder);
}

}  // namespace

// Looked up by name with dlsym; everything else of the module stays hidden.
extern "C" __attribute__((visibility("default")))
const kiv::platform::host::BackendModuleEntry kivX11Module{kiv::platform::host::moduleVersion, connect};
