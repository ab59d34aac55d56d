#pragma once
// Accessibility through AT-SPI 2 on the accessibility bus, answering with the attribute names and
// units the program uses.
//
// Roles are mapped onto the program's role names, text offsets are turned from code points into
// UTF-16 units and back, geometry is in screen coordinates with the origin at the top left. The
// session bus is connected once, on the first question about the accessibility switch or an
// element, and the accessibility bus once, on the first question about an element, when the
// session bus says where it is.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/atspi/accessibility_bus.h"
#include "KivMacHelper/platform/atspi/accessible_object.h"
#include "KivMacHelper/platform/atspi/desktop_windows.h"
#include "KivMacHelper/platform/atspi/editing_units.h"
#include "KivMacHelper/platform/atspi/posted_input.h"
#include "KivMacHelper/platform/atspi/published_objects.h"
#include "KivMacHelper/platform/atspi/text_convention.h"
#include "KivMacHelper/platform/clock.h"

namespace kiv::platform::atspi {

class AtspiAccessibility final : public Accessibility {
public:
    // `windows` tells where the desktop's windows are and whose the active one is; `input` waits
    // until the application in front has read the input posted before a question.
    AtspiAccessibility(Clock& clock, DesktopWindows& windows, PostedInput& input);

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

    // The toolkit that the application owning the active window publishes on the accessibility
    // bus (Application.ToolkitName: "GTK", "Qt", "Chromium", ...); empty when it publishes none.
    std::string frontmostToolkit();
    // What has the focus in the application in front (editing_units.h).
    FocusedWidget focusedWidget();
    // The applications on the accessibility bus (atspi_module.h); none when it cannot be reached.
    std::vector<PublishedApplication> applications();
    // As the module's entry says (atspi_module.h).
    std::optional<PublishedWindow> activeWindow();
    bool windowStillActive(const PublishedWindow& window);

private:
    // The session bus and the accessibility bus, connected on first use; nothing when they cannot
    // be (asked again at the next use).
    SessionBus* session();
    AccessibilityBus* bus();
    std::optional<ProcessId> activeProcess() const;
    AttributeResult focusedElement();
    // An object of the bus, its unchanging facts kept for the run.
    AccessibleObject objectAt(const ObjectReference& reference);
    // The applications on the bus; only those of the process `pid` when given.
    std::vector<ObjectReference> publishedApplications(std::optional<ProcessId> pid);
    // The windows of `application` in the active state, with their states.
    std::vector<std::pair<ObjectReference, StateBits>> activeWindows(
        const ObjectReference& application);
    // The focused object of the application `pid` (any application when unknown), searched for.
    std::optional<ObjectReference> searchFocusedElement(AccessibilityBus& accessibilityBus,
                                                        std::optional<ProcessId> pid);
    void settle(const Element& element);
    // A position or rectangle `result` that `object` reported, on the screen.
    AttributeResult onScreen(const AccessibleObject& object, AttributeResult result);
    // A position, size or rectangle `result` in the screen's pixels, where the toolkit of
    // `object` may count in units of its own.
    AttributeResult inScreenPixels(const AccessibleObject& object, AttributeResult result);
    // Reads together what is not known yet of `object` that cannot change within the run.
    void learn(const ObjectReference& object);
    // How the application that publishes `object` publishes its text.
    TextConvention textConvention(const ObjectReference& object);

    Clock& clock_;
    DesktopWindows& windows_;
    PostedInput& input_;
    std::unique_ptr<SessionBus> session_;
    std::unique_ptr<AccessibilityBus> bus_;
    std::map<std::string, TextConvention> textConventions_;  // by bus name
    std::map<std::string, std::string> toolkitNames_;        // by bus name
    KnownFacts known_;
    std::map<std::string, std::string> applicationNames_;  // by bus name
    // The object found focused last in this run: asked first, since a command looks for the
    // focus several times and a search can walk a whole window.
    std::optional<ObjectReference> lastFocused_;
};

}  // namespace kiv::platform::atspi
