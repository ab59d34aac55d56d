#pragma once
// The desktop the run acts on. The build picks the one file for its OS that answers this:
// backend_loader.cpp on Linux (a Wayland or X11 desktop, each a module loaded only when the
// session names its display), backend_macos.cpp on macOS (the system's frameworks).

#include <memory>

#include "KivMacHelper/platform/platform.h"

namespace kiv {

// The desktop's services for this run; nothing when there is no desktop to act on, and the entry
// point then answers as a machine without one does.
std::unique_ptr<platform::Backend> connectDesktop();

}  // namespace kiv
