#pragma once
// The backend for a Linux X11 desktop: AT-SPI for accessibility, XTest and XInput 2 for events,
// the CLIPBOARD selection for the pasteboard, EWMH for applications.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KivMacHelper/platform/host/host_platform.h"
#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/platform/x11/display.h"
#include "KivMacHelper/platform/x11/window_manager_accessibility.h"
#include "KivMacHelper/platform/x11/x11_events.h"
#include "KivMacHelper/platform/x11/x11_module.h"
#include "KivMacHelper/platform/x11/x11_pasteboard.h"
#include "KivMacHelper/platform/x11/x11_workspace.h"

namespace kiv::platform::x11 {

// AT-SPI accessibility from the accessibility module (x11_module.h), loaded on the first question.
// Without the module (missing, or from another build), accessibility answers as on a desktop where
// it is switched off.
class ModuleAccessibility final : public Accessibility {
public:
    // As AtspiAccessibility's constructor; `moduleFolder` is where the module lies.
    ModuleAccessibility(std::string moduleFolder, Clock& clock,
                        std::function<std::optional<ProcessId>()> activeProcess,
                        std::function<bool()> settleInput);

    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt() override;
    Element createSystemWideElement() override;
    AttributeResult copyAttributeValue(const Element& element, std::string_view attribute) override;
    AttributeResult copyParameterizedAttributeValue(const Element& element,
                                                    std::string_view attribute,
                                                    const AttributeValue& parameter) override;
    AXError setAttributeValue(const Element& element, std::string_view attribute,
                              const AttributeValue& value) override;
    SettableResult isAttributeSettable(const Element& element, std::string_view attribute) override;
    std::optional<ProcessId> processIdentifier(const Element& element) override;

    // The toolkit the application in front publishes, empty when unknown.
    std::string frontmostToolkit();

private:
    // The module's accessibility, loaded on first use; nothing when it cannot be.
    Accessibility* loaded();

    std::string moduleFolder_;
    Clock& clock_;
    std::function<std::optional<ProcessId>()> activeProcess_;
    std::function<bool()> settleInput_;
    const AccessibilityModuleEntry* entry_ = nullptr;
    std::unique_ptr<Accessibility> loaded_;
    bool triedLoading_ = false;
};

class X11Platform final : public Backend {
public:
    // Nothing when no X server answers at $DISPLAY. `moduleFolder` holds the accessibility module.
    static std::unique_ptr<X11Platform> connect(TerminalTest isTerminal, const char* moduleFolder);
    X11Platform(std::unique_ptr<DisplayConnection> display, TerminalTest isTerminal,
                std::string moduleFolder);

    Platform platform() override {
        return {windowManagerAccessibility_, workspace_, pasteboard_, events_, clock_, console_};
    }

private:
    // Declared in the order they are needed: the events go first, giving back the keys they lent
    // while the display is still open.
    std::unique_ptr<DisplayConnection> display_;
    host::SystemClock clock_;
    host::FileDescriptorConsole console_;
    X11Workspace workspace_;
    ModuleAccessibility accessibility_;
    WindowManagerAccessibility windowManagerAccessibility_;
    X11Pasteboard pasteboard_;
    X11Events events_;
};

}  // namespace kiv::platform::x11
