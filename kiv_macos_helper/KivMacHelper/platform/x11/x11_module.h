#pragma once
// The X11 backend as loadable modules: the one symbol the loader looks up in each, and what it
// holds. The backend module (Xlib, XTest, XInput) is loaded when a display is named; it loads the
// accessibility module (AT-SPI over libdbus and GLib) from the same folder only when a command
// first asks accessibility something, so that commands that never do (frontmost-app,
// mouse-location, ...) do not pay for loading the bus libraries. The modules and the executable are
// built together, and the version guards against a stale module found beside a newer executable.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KivMacHelper/platform/platform.h"

namespace kiv::platform::x11 {

inline constexpr int moduleVersion = 3;

struct ModuleEntry {
    int version;
    // Nothing when no X server answers at $DISPLAY. `moduleFolder` is the folder this module was
    // loaded from, where the accessibility module lies too.
    std::unique_ptr<Backend> (*connect)(TerminalTest isTerminal, const char* moduleFolder);
};
inline constexpr const char* moduleEntrySymbol = "kivX11Module";

struct AccessibilityModuleEntry {
    int version;
    // As AtspiAccessibility's constructor.
    std::unique_ptr<Accessibility> (*create)(
        Clock& clock, std::function<std::optional<ProcessId>()> activeProcess,
        std::function<bool()> settleInput);
    // The toolkit the application in front publishes ("GTK", "Qt", ...), empty when unknown; of
    // an accessibility that `create` made.
    std::string (*frontmostToolkit)(Accessibility& accessibility);
};
inline constexpr const char* accessibilityModuleName = "kiv_x11_accessibility.so";
inline constexpr const char* accessibilityEntrySymbol = "kivX11AccessibilityModule";

}  // namespace kiv::platform::x11
