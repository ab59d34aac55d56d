#pragma once
// The X11 backend as a loadable module (kiv_x11_backend.so), loaded when a display is named: the
// one symbol the executable looks up in it, and what it holds.

#include <memory>

#include "KivMacHelper/platform/platform.h"

namespace kiv::platform::x11 {

struct ModuleEntry {
    int version;
    // Nothing when no X server answers at $DISPLAY. `moduleFolder` is the folder this module was
    // loaded from, where the accessibility module lies too.
    std::unique_ptr<Backend> (*connect)(TerminalTest isTerminal, const char* moduleFolder);
};
inline constexpr const char* moduleFileName = "kiv_x11_backend.so";
inline constexpr const char* moduleEntrySymbol = "kivX11Module";

}  // namespace kiv::platform::x11
