#pragma once
// The X11 backend as a loadable module: the one symbol the entry point looks up, and what it
// holds. The module and the executable are built together, and the version guards against a stale
// module found beside a newer executable.

#include <memory>

#include "KivMacHelper/platform/platform.h"

namespace kiv::platform::x11 {

struct ModuleEntry {
    int version;
    // Nothing when no X server answers at $DISPLAY.
    std::unique_ptr<Backend> (*connect)(TerminalTest isTerminal);
};

inline constexpr int moduleVersion = 1;
inline constexpr const char* moduleEntrySymbol = "kivX11Module";

}  // namespace kiv::platform::x11
