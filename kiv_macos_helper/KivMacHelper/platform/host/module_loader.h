#pragma once
// Loading the helper's own modules at run time. The desktop backends and the accessibility they
// share live in modules of their own, loaded only when a run needs them: a run that never does
// pays nothing for loading and relocating their libraries.
//
// A module exports one entry, a constant structure that begins with its version. The modules and
// the executable are built together; the version guards against a stale module found beside a
// newer executable. A module stays loaded until the process ends: the objects it makes live in
// its code.

#include <memory>
#include <string>
#include <vector>

#include "KivMacHelper/platform/linux/terminal_test.h"
#include "KivMacHelper/platform/platform.h"

namespace kiv::platform::host {

inline constexpr int moduleVersion = 9;

// The entry of a desktop backend's module.
struct BackendModuleEntry {
    int version;
    // Nothing when the backend's desktop does not answer. `moduleFolder` is the folder the module
    // was loaded from, where the accessibility module lies too.
    std::unique_ptr<Backend> (*connect)(TerminalTest isTerminal, const char* moduleFolder);
};

// The folder the running executable lies in; empty when it cannot be told.
std::string executableFolder();

struct FoundSymbol {
    const void* address = nullptr;
    std::string folder;
};

// `symbol` of the first module called `fileName` that loads from `folders`, in order, and the
// folder it was found in; nothing found: a null address. Never searches the library path: what the
// helper loads is fixed by where it is installed.
FoundSymbol loadModuleSymbol(const std::vector<std::string>& folders, const char* fileName,
                             const char* symbol);

template <typename Entry>
struct LoadedModule {
    const Entry* entry = nullptr;
    std::string folder;
};

// The entry of a module as above, when it is of this build's version.
template <typename Entry>
LoadedModule<Entry> loadModule(const std::vector<std::string>& folders, const char* fileName,
                               const char* symbol) {
    FoundSymbol found = loadModuleSymbol(folders, fileName, symbol);
    const auto* entry = static_cast<const Entry*>(found.address);
    if (entry == nullptr || entry->version != moduleVersion) {
        return {};
    }
    return {entry, std::move(found.folder)};
}

}  // namespace kiv::platform::host
