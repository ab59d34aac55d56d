#pragma once
// What the system tells of a process through its files in /proc. Plain reads rather than streams:
// the streams' share of the C++ runtime would be loaded and relocated at every start for these.

#include <optional>
#include <string>

#include "KivMacHelper/platform/accessibility.h"

namespace kiv::platform::host {

// The whole of a file; nothing when it cannot be opened.
std::optional<std::string> readFile(const std::string& path);

// The name of the process's executable, as the kernel keeps it (cut to 15 bytes); nothing when
// the process is gone or has none.
std::optional<std::string> executableName(ProcessId pid);

}  // namespace kiv::platform::host
