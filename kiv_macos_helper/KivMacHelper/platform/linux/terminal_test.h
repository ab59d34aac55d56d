#pragma once
// Whether an application edits text with terminal key bindings. The Linux desktops paste into a
// terminal with a key of its own, and only the commands know which applications are terminals:
// the entry point passes their answer down to the backend it connects.

#include <functional>

#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform {

using TerminalTest = std::function<bool(const RunningApplication& application)>;

}  // namespace kiv::platform
