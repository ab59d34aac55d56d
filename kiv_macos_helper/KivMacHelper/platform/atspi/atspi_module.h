#pragma once
// AT-SPI accessibility as a loadable module (kiv_atspi.so, beside the desktop backends): the one
// symbol a backend looks up in it, and what it holds. The module carries the bus library (sd-bus,
// in libsystemd), which a run loads only when a command first asks accessibility something.

#include <memory>
#include <string>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/atspi/desktop_hooks.h"
#include "KivMacHelper/platform/clock.h"

namespace kiv::platform::atspi {

struct ModuleEntry {
    int version;
    // As AtspiAccessibility's constructor.
    std::unique_ptr<Accessibility> (*create)(Clock& clock, DesktopHooks desktop);
    // The toolkit the application in front publishes ("GTK", "Qt", ...), empty when unknown; of
    // an accessibility that `create` made.
    std::string (*frontmostToolkit)(Accessibility& accessibility);
};
inline constexpr const char* moduleFileName = "kiv_atspi.so";
inline constexpr const char* moduleEntrySymbol = "kivAtspiModule";

}  // namespace kiv::platform::atspi
