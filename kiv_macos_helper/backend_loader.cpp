#include "backend_loader.h"

#include <cstdlib>
#include <string>

#include "KivMacHelper/platform/host/module_loader.h"
#include "KivMacHelper/platform/x11/x11_module.h"

namespace kiv {

// The module is looked for beside the executable (the build tree), then where the install puts it
// relative to the executable's folder.
std::unique_ptr<platform::Backend> connectX11Desktop(platform::TerminalTest isTerminal) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return nullptr;
    }
    const std::string folder = platform::host::executableFolder();
    if (folder.empty()) {
        return nullptr;
    }
    const auto module = platform::host::loadModule<platform::x11::ModuleEntry>(
        {folder, folder + "/" + KIV_MODULE_RELATIVE_DIR}, platform::x11::moduleFileName,
        platform::x11::moduleEntrySymbol);
    if (module.entry == nullptr) {
        return nullptr;
    }
    return module.entry->connect(std::move(isTerminal), module.folder.c_str());
}

}  // namespace kiv
