#pragma once
// Applications that bind no key to pasting the CLIPBOARD, as an X11 desktop and a Wayland one
// (where such an application runs as an X client) both meet them: the paste shortcut then types
// the text the run put on the pasteboard.

#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform::atspi {

// xterm, and its Unicode start-up uxterm, by the name the desktop gives them (the class of their
// WM_CLASS on X11 and under sway, or the same in lower case).
bool hasNoPasteKey(const RunningApplication& application);

}  // namespace kiv::platform::atspi
