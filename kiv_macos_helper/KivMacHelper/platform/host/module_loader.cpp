#include "KivMacHelper/platform/host/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>

namespace kiv::platform::host {

// Plain strings: std::filesystem's code would be paged in at every start for this alone.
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

// Functions are bound as they are first called: a run calls few of the thousands that a module's
// libraries offer, and binding them all up front costs about a million instructions (the libraries
// are the ones the module was linked against, so none is missing).
FoundSymbol loadModuleSymbol(const std::vector<std::string>& folders, const char* fileName,
                             const char* symbol) {
    for (const std::string& folder : folders) {
        if (folder.empty()) {
            continue;
        }
        const std::string path = folder + "/" + fileName;
        if (void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
            return {dlsym(module, symbol), folder};
        }
    }
    return {};
}

}  // namespace kiv::platform::host
