// The entry of one of the backend's two modules: this file is built into each, and
// KIV_X11_ACCESSIBILITY_MODULE says which one it is building.
#include "KivMacHelper/platform/x11/x11_module.h"

#ifdef KIV_X11_ACCESSIBILITY_MODULE

#include "KivMacHelper/platform/x11/atspi_accessibility.h"

namespace {

std::unique_ptr<kiv::platform::Accessibility> create(
    kiv::platform::Clock& clock,
    std::function<std::optional<kiv::platform::ProcessId>()> activeProcess,
    std::function<bool()> settleInput) {
    return std::make_unique<kiv::platform::x11::AtspiAccessibility>(clock, std::move(activeProcess),
                                                                    std::move(settleInput));
}

std::string frontmostToolkit(kiv::platform::Accessibility& accessibility) {
    return static_cast<kiv::platform::x11::AtspiAccessibility&>(accessibility).frontmostToolkit();
}

}  // namespace

// Looked up by name with dlsym; everything else of the module stays hidden.
extern "C" __attribute__((visibility("default")))
const kiv::platform::x11::AccessibilityModuleEntry kivX11AccessibilityModule{
    kiv::platform::x11::moduleVersion, create, frontmostToolkit};

#else

#include "KivMacHelper/platform/x11/x11_platform.h"

namespace {

std::unique_ptr<kiv::platform::Backend> connect(kiv::platform::TerminalTest isTerminal,
                                                const char* moduleFolder) {
    return kiv::platform::x11::X11Platform::connect(std::move(isTerminal), moduleFolder);
}

}  // namespace

// Looked up by name with dlsym; everything else of the module stays hidden.
extern "C" __attribute__((visibility("default")))
const kiv::platform::x11::ModuleEntry kivX11Module{kiv::platform::x11::moduleVersion, connect};

#endif
