#pragma once
// Choosing the desktop backend at start. Each desktop backend and the libraries it needs (Xlib,
// XTest, XInput for X11; libwayland and xkbcommon for Wayland; sd-bus in the accessibility module
// of its own) live in modules, loaded only when their display is named: a run on a machine
// without one does not pay for loading and relocating them.

#include <memory>

#include "KivMacHelper/platform/linux/terminal_test.h"
#include "KivMacHelper/platform/platform.h"

namespace kiv {

// The desktop the session names: Wayland first when $WAYLAND_DISPLAY names a compositor that
// offers what the Wayland backend needs, else X11 when $DISPLAY names a server that answers (an
// X server of a Wayland session reaches only the windows it shows itself); else nothing.
std::unique_ptr<platform::Backend> connectDesktop(platform::TerminalTest isTerminal);

}  // namespace kiv
