#pragma once
// What accessibility knows of the application in front even when it publishes nothing on the
// accessibility bus (xterm): the window manager's view of it. The system-wide element's focused
// application is the owner of the active window, and that application's focused window is the
// active window, with its frame on the screen. Every other question goes to AT-SPI.

#include "KivMacHelper/platform/accessibility_wrapper.h"
#include "KivMacHelper/platform/x11/x11_workspace.h"

namespace kiv::platform::x11 {

class WindowManagerAccessibility final : public AccessibilityWrapper {
public:
    WindowManagerAccessibility(Accessibility& atspi, const X11Workspace& workspace)
        : AccessibilityWrapper(atspi), workspace_(workspace) {}

    AttributeResult copyAttributeValue(const Element& element, std::string_view attribute) override;
    AttributeResult copyParameterizedAttributeValue(const Element& element,
                                                    std::string_view attribute,
                                                    const AttributeValue& parameter) override;
    AXError setAttributeValue(const Element& element, std::string_view attribute,
                              const AttributeValue& value) override;
    SettableResult isAttributeSettable(const Element& element, std::string_view attribute) override;
    std::optional<ProcessId> processIdentifier(const Element& element) override;

private:
    const X11Workspace& workspace_;
};

}  // namespace kiv::platform::x11
