#include "backend_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "KivMacHelper/platform/x11/x11_module.h"

namespace kiv {
namespace {

// The module is looked for beside the executable (the build tree), then where the install puts it
// relative to the executable's folder. Never on a search path: what the helper loads is fixed by
// where it is installed. (Plain strings: std::filesystem's code would be paged in at every start
// for this alone.)
std::string executableFolder() {
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    const std::string executable(path.data(), static_cast<std::size_t>(length));
    const auto slash = executable.rfind('/');
    return slash == std::string::npos ? std::string() : executable.substr(0, slash);
}

// A loaded module and the folder it was found in; it stays loaded until the end of the process,
// since the backend's code and the objects it made live in it. Its functions are bound as they are
// first called: a run calls few of the thousands its libraries offer, and binding them all up front
// costs about a million instructions (the libraries are the ones the module was linked against, so
// none is missing).
struct LoadedModule {
    void* handle = nullptr;
    std::string folder;
};

LoadedModule openModule() {
    const std::string folder = executableFolder();
    if (folder.empty()) {
        return {};
    }
    for (const std::string& candidate : {folder, folder + "/" + KIV_X11_MODULE_RELATIVE_DIR}) {
        const std::string path = candidate + "/" + KIV_X11_MODULE_NAME;
        if (void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
            return {module, candidate};
        }
    }
    return {};
}

}  // namespace

std::unique_ptr<platform::Backend> connectX11Desktop(platform::TerminalTest isTerminal) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return nullptr;
    }
    const LoadedModule module = openModule();
    if (module.handle == nullptr) {
        return nullptr;
    }
    const auto* entry = static_cast<const platform::x11::ModuleEntry*>(
        dlsym(module.handle, platform::x11::moduleEntrySymbol));
    if (entry == nullptr || entry->version != platform::x11::moduleVersion) {
        return nullptr;
    }
    return entry->connect(std::move(isTerminal), module.folder.c_str());
}

}  // namespace kiv
