/*
 * Tries the Wayland module first and the X11 module second, each only when its environment
 * variable is set. A Wayland attempt that yields null falls through to X11, while the result of
 * the X11 attempt, null included, goes straight to the caller.
 */
#include "backend_loader.h"

#include <cstdlib>
#include <string>

#include "KivMacHelper/platform/host/module_loader.h"
#include "KivMacHelper/platform/wayland/wayland_module.h"
#include "KivMacHelper/platform/x11/x11_module.h"

namespace kiv {
namespace {

// A variable set to the empty string counts as unset.
bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The module is looked for beside the executable (the build tree), then where the install puts it
// relative to the executable's folder.
std::unique_ptr<platform::Backend> connectModule(const char* fileName, const char* symbol,
                                                 platform::TerminalTest isTerminal) {
    const std::string folder = platform::host::executableFolder();
    // With an empty folder the second candidate would become an absolute path from the root.
    if (folder.empty()) {
        return nullptr;
    }
    const auto module = platform::host::loadModule<platform::host::BackendModuleEntry>(
        {folder, folder + "/" + KIV_MODULE_RELATIVE_DIR}, fileName, symbol);
    if (module.entry == nullptr) {
        return nullptr;
    }
    return module.entry->connect(std::move(isTerminal), module.folder.c_str());
}

}  // namespace

std::unique_ptr<platform::Backend> connectDesktop(platform::TerminalTest isTerminal) {
    if (named("WAYLAND_DISPLAY")) {
        // isTerminal is copied here because the X11 attempt may still need it; only that last use
        // moves it.
        if (auto desktop = connectModule(platform::wayland::moduleFileName,
                                         platform::wayland::moduleEntrySymbol, isTerminal)) {
            return desktop;
        }
    }
    if (named("DISPLAY")) {
        return connectModule(platform::x11::moduleFileName, platform::x11::moduleEntrySymbol,
                             std::move(isTerminal));
    }
    return nullptr;
}

}  // namespace kiv
