#pragma once
// Choosing the desktop backend at start. The X11 backend and the libraries it needs (Xlib, XTest,
// XInput; sd-bus in the accessibility module of its own) live in modules, loaded only when a
// display is named: a run on a machine without one does not pay for loading and relocating them.

#include <memory>

#include "KivMacHelper/platform/platform.h"

namespace kiv {

// The X11 desktop when $DISPLAY names one that answers and the module loads; else nothing.
std::unique_ptr<platform::Backend> connectX11Desktop(platform::TerminalTest isTerminal);

}  // namespace kiv
