#pragma once
// AT-SPI accessibility as a loadable module (kiv_atspi.so, beside the desktop backends): the one
// symbol a backend looks up in it, and what it holds. The module carries the bus library (sd-bus,
// in libsystemd), which a run loads only when a command first asks accessibility something.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/atspi/desktop_windows.h"
#include "KivMacHelper/platform/atspi/editing_units.h"
#include "KivMacHelper/platform/atspi/posted_input.h"
#include "KivMacHelper/platform/atspi/published_objects.h"
#include "KivMacHelper/platform/clock.h"

namespace kiv::platform::atspi {

struct ModuleEntry {
    int version;
    // As AtspiAccessibility's constructor.
    std::unique_ptr<Accessibility> (*create)(Clock& clock, DesktopWindows& windows,
                                             PostedInput& input);
    // The toolkit the application in front publishes ("GTK", "Qt", ...), empty when unknown; of
    // an accessibility that `create` made.
    std::string (*frontmostToolkit)(Accessibility& accessibility);
    // The applications on the accessibility bus, in its order; of an accessibility that `create`
    // made.
    std::vector<PublishedApplication> (*applications)(Accessibility& accessibility);
    // The first window in the active state, of the first application that has one; nothing when
    // none has.
    std::optional<PublishedWindow> (*activeWindow)(Accessibility& accessibility);
    // Whether `window` is still there and active, in one call to its application: false when
    // the application is gone from the bus, no longer knows the window, or it is defunct.
    bool (*windowStillActive)(Accessibility& accessibility, const PublishedWindow& window);
    // What has the focus in the application in front (editing_units.h); of an accessibility
    // that `create` made.
    FocusedWidget (*focusedWidget)(Accessibility& accessibility);
};
inline constexpr const char* moduleFileName = "kiv_atspi.so";
inline constexpr const char* moduleEntrySymbol = "kivAtspiModule";

}  // namespace kiv::platform::atspi
