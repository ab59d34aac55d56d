#include "backend_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "KivMacHelper/platform/x11/x11_module.h"

namespace kiv {
namespace {

// The module is looked for beside the executable (the build tree), then where the install puts it
// relative to the executable's folder. Never on a search path: what the helper loads is fixed by
// where it is installed.
std::filesystem::path executableFolder() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

// A loaded module; it stays loaded until the end of the process, since the backend's code and the
// objects it made live in it.
void* openModule() {
    const std::filesystem::path folder = executableFolder();
    if (folder.empty()) {
        return nullptr;
    }
    for (const auto& candidate : {folder / KIV_X11_MODULE_NAME,
                                  folder / KIV_X11_MODULE_RELATIVE_DIR / KIV_X11_MODULE_NAME}) {
        if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            return module;
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<platform::Backend> connectX11Desktop(platform::TerminalTest isTerminal) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return nullptr;
    }
    void* module = openModule();
    if (module == nullptr) {
        return nullptr;
    }
    const auto* entry = static_cast<const platform::x11::ModuleEntry*>(
        dlsym(module, platform::x11::moduleEntrySymbol));
    if (entry == nullptr || entry->version != platform::x11::moduleVersion) {
        return nullptr;
    }
    return entry->connect(std::move(isTerminal));
}

}  // namespace kiv
