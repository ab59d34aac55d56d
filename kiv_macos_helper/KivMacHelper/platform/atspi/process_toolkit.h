#pragma once
// Which toolkit or editor component a process runs, told by the libraries it has mapped: what an
// application's editing keys count depends on it, also when the application publishes nothing on
// the accessibility bus, and a text editor built on a toolkit may count otherwise than the
// toolkit's own fields.

#include <string>
#include <string_view>

#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform::atspi {

// The names this gives, most specific first: "LibreOffice", "KTextEditor", "Scintilla", "Gecko",
// "Java", "Chromium", "Qt", "GTK"; empty when none is known.
std::string toolkitOfMaps(std::string_view maps);

// The same for process `pid`, from /proc; empty when it cannot be read.
std::string processToolkit(ProcessId pid);

}  // namespace kiv::platform::atspi
