#pragma once
// What the accessibility bus publishes of the applications and their windows, as the desktop
// backends ask it (atspi_module.h).

#include <string>

#include "KivMacHelper/platform/accessibility.h"

namespace kiv::platform::atspi {

// An application on the accessibility bus: its process, the name it publishes, and whether one of
// its windows is the active one. A desktop whose compositor tells ordinary clients nothing of its
// windows (GNOME's) learns from these which application is in front.
struct PublishedApplication {
    ProcessId pid = 0;
    std::string name;
    bool activeWindow = false;
    bool operator==(const PublishedApplication&) const = default;
};

// A window of an application on the accessibility bus, as its bus name and object path.
struct PublishedWindow {
    std::string busName;
    std::string path;
    bool operator==(const PublishedWindow&) const = default;
};

}  // namespace kiv::platform::atspi
