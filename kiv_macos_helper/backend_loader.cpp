// The desktop on Linux. Each desktop backend and the libraries it needs (Xlib, XTest, XInput for
// X11; libwayland and xkbcommon for Wayland; sd-bus in the accessibility module of its own) live
// in modules, loaded only when their display is named: a run on a machine without one does not
// pay for loading and relocating them.

#include <cstdlib>
#include <string>

#include "KivMacHelper/context/terminal_apps.h"
#include "KivMacHelper/platform/host/module_loader.h"
#include "KivMacHelper/platform/linux/terminal_test.h"
#include "KivMacHelper/platform/wayland/wayland_module.h"
#include "KivMacHelper/platform/x11/x11_module.h"
#include "desktop.h"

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

// The backends play some keys differently for a terminal; which applications are terminals is the
// commands' knowledge, passed down.
bool usesTerminalKeys(const platform::RunningApplication& application) {
    return context::appUsesTerminalKeyBindings(application.localizedName,
                                               application.bundleIdentifier);
}

}  // namespace

// Wayland first when $WAYLAND_DISPLAY names a compositor that offers what the Wayland backend
// needs, else X11 when $DISPLAY names a server that answers (an X server of a Wayland session
// reaches only the windows it shows itself); else nothing.
std::unique_ptr<platform::Backend> connectDesktop() {
    platform::TerminalTest isTerminal = usesTerminalKeys;
    if (named("WAYLAND_DISPLAY")) {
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
