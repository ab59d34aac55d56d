#pragma once
// AT-SPI accessibility from its module (atspi_module.h), loaded on the first question. Without
// the module (missing, or from another build), accessibility answers as on a desktop where it is
// switched off. This is what a desktop backend holds: it costs nothing to a run that never asks.

#include <memory>
#include <string>

#include "KivMacHelper/platform/accessibility_wrapper.h"
#include "KivMacHelper/platform/atspi/atspi_module.h"
#include "KivMacHelper/platform/host/host_platform.h"

namespace kiv::platform::atspi {

class LoadedAccessibility final : public AccessibilityWrapper {
public:
    // `moduleFolder` is where the module lies; the rest as AtspiAccessibility's constructor. Only
    // the module's accessibility asks `windows` and `input`, and only once it is loaded on the
    // first question, so they may be made after this object.
    LoadedAccessibility(std::string moduleFolder, Clock& clock, DesktopWindows& windows,
                        PostedInput& input)
        : moduleFolder_(std::move(moduleFolder)), clock_(clock), windows_(windows), input_(input) {}

    // The toolkit the application in front publishes, empty when unknown.
    std::string frontmostToolkit();
    // What has the focus in the application in front; nothing without the module.
    FocusedWidget focusedWidget();
    // The applications on the accessibility bus; none without the module.
    std::vector<PublishedApplication> applications();
    // As the module's entry says (atspi_module.h); nothing and false without the module.
    std::optional<PublishedWindow> activeWindow();
    bool windowStillActive(const PublishedWindow& window);

protected:
    Accessibility& target() override;

private:
    std::string moduleFolder_;
    Clock& clock_;
    DesktopWindows& windows_;
    PostedInput& input_;
    bool triedLoading_ = false;
    const ModuleEntry* entry_ = nullptr;
    std::unique_ptr<Accessibility> loaded_;
    host::NoDesktopAccessibility switchedOff_;
};

}  // namespace kiv::platform::atspi
