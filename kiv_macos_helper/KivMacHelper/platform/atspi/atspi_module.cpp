// The entry of the accessibility module.
#include "KivMacHelper/platform/atspi/atspi_module.h"
#include "KivMacHelper/platform/atspi/atspi_accessibility.h"
#include "KivMacHelper/platform/host/module_loader.h"

namespace {

using kiv::platform::Accessibility;
using kiv::platform::atspi::AtspiAccessibility;

std::unique_ptr<Accessibility> create(kiv::platform::Clock& clock,
                                      kiv::platform::atspi::DesktopWindows& windows,
                                      kiv::platform::atspi::PostedInput& input) {
    return std::make_unique<AtspiAccessibility>(clock, windows, input);
}

// The static_cast is unchecked: passing an Accessibility of another class is undefined behaviour,
// so callers must hand back what create() returned.
std::string frontmostToolkit(Accessibility& accessibility) {
    return static_cast<AtspiAccessibility&>(accessibility).frontmostToolkit();
}

// Bound by the same unchecked cast as frontmostToolkit().
std::vector<kiv::platform::atspi::PublishedApplication> applications(Accessibility& accessibility) {
    return static_cast<AtspiAccessibility&>(accessibility).applications();
}

std::optional<kiv::platform::atspi::PublishedWindow> activeWindow(Accessibility& accessibility) {
    return static_cast<AtspiAccessibility&>(accessibility).activeWindow();
}

bool windowStillActive(Accessibility& accessibility,
                       const kiv::platform::atspi::PublishedWindow& window) {
    return static_cast<AtspiAccessibility&>(accessibility).windowStillActive(window);
}

kiv::platform::atspi::FocusedWidget focusedWidget(Accessibility& accessibility) {
    return static_cast<AtspiAccessibility&>(accessibility).focusedWidget();
}

}  // namespace

// Looked up by name with dlsym; everything else of the module stays hidden.
extern "C" __attribute__((visibility("default")))
const kiv::platform::atspi::ModuleEntry kivAtspiModule{kiv::platform::host::moduleVersion,
                                                       create,
                                                       frontmostToolkit,
                                                       applications,
                                                       activeWindow,
                                                       windowStillActive,
                                                       focusedWidget};
