/*
 * Answers accessibility queries from two sources: elements minted here from the workspace's active
 * window, and the wrapped implementation for everything else. A query for the focused application
 * starts the chain. It captures the active window in an application element, whose focused window
 * is a second element carrying the same capture. Each override first tests whether the element is
 * one of these, so the wrapped implementation is never handed one.
 */
#include "KivMacHelper/platform/x11/window_manager_accessibility.h"

#include <memory>

#include "KivMacHelper/platform/ax_names.h"

namespace kiv::platform::x11 {
namespace {

// The application that owns the active window, and that window.
class WindowManagerElement final : public ElementRef {
public:
    enum class Kind { application, window };
    WindowManagerElement(Kind elementKind, X11Workspace::ActiveWindow activeWindow)
        : kind(elementKind), active(activeWindow) {}
    const Kind kind;
    // A snapshot taken when the focused application was asked for; it does not follow later
    // changes of the active window.
    const X11Workspace::ActiveWindow active;
};

// Null for an element of another implementation and for an empty one alike, so callers pass both
// on to the wrapped implementation.
const WindowManagerElement* windowManagerElement(const Element& element) {
    return dynamic_cast<const WindowManagerElement*>(element.get());
}

}  // namespace

AttributeResult WindowManagerAccessibility::copyAttributeValue(const Element& element,
                                                               std::string_view attribute) {
    const WindowManagerElement* ours = windowManagerElement(element);
    if (ours == nullptr) {
        // Only the system-wide element is asked for the focused application.
        if (attribute != ax::focusedApplication) {
            return AccessibilityWrapper::copyAttributeValue(element, attribute);
        }
        const auto active = workspace_.activeApplicationWindow();
        // Without an active window the answer is "no value"; the wrapped implementation is not
        // tried as a fallback.
        if (!active) {
            return AttributeResult::failure(axNoValue);
        }
        return AttributeResult::success(Element(std::make_shared<const WindowManagerElement>(
            WindowManagerElement::Kind::application, *active)));
    }
    if (ours->kind == WindowManagerElement::Kind::application) {
        if (attribute == ax::role) {
            return AttributeResult::success(std::string(ax::applicationRole));
        }
        // Reuses the captured window instead of asking the workspace again, so the window still
        // belongs to this application if another has come to the front since.
        if (attribute == ax::focusedWindow) {
            return AttributeResult::success(Element(std::make_shared<const WindowManagerElement>(
                WindowManagerElement::Kind::window, ours->active)));
        }
        return AttributeResult::failure(axAttributeUnsupported);
    }
    if (attribute == ax::role) {
        return AttributeResult::success(std::string(ax::windowRole));
    }
    if (attribute == ax::position || attribute == ax::size) {
        // The frame is read anew on each query, unlike the captured window. Position and size are
        // therefore separate readings, and a window that moves or resizes in between can give a
        // mixed pair.
        const auto frame = workspace_.windowFrame(ours->active.window);
        if (!frame) {
            return AttributeResult::failure(axCannotComplete);
        }
        return AttributeResult::success(attribute == ax::position ? AXValueBox{frame->origin}
                                                                  : AXValueBox{frame->size});
    }
    return AttributeResult::failure(axAttributeUnsupported);
}

AttributeResult WindowManagerAccessibility::copyParameterizedAttributeValue(
    const Element& element, std::string_view attribute, const AttributeValue& parameter) {
    if (windowManagerElement(element) != nullptr) {
        return AttributeResult::failure(axAttributeUnsupported);
    }
    return AccessibilityWrapper::copyParameterizedAttributeValue(element, attribute, parameter);
}

AXError WindowManagerAccessibility::setAttributeValue(const Element& element,
                                                      std::string_view attribute,
                                                      const AttributeValue& value) {
    if (windowManagerElement(element) != nullptr) {
        return axAttributeUnsupported;
    }
    return AccessibilityWrapper::setAttributeValue(element, attribute, value);
}

SettableResult WindowManagerAccessibility::isAttributeSettable(const Element& element,
                                                               std::string_view attribute) {
    // Being settable is a question with a valid answer, so this succeeds with false, even for
    // attributes that reading would report as unsupported. It agrees with setAttributeValue, which
    // refuses them all.
    if (windowManagerElement(element) != nullptr) {
        return {axSuccess, false};
    }
    return AccessibilityWrapper::isAttributeSettable(element, attribute);
}

std::optional<ProcessId> WindowManagerAccessibility::processIdentifier(const Element& element) {
    // Application and window elements both give the process id from the snapshot, without a new
    // lookup.
    if (const WindowManagerElement* ours = windowManagerElement(element)) {
        return ours->active.pid;
    }
    return AccessibilityWrapper::processIdentifier(element);
}

}  // namespace kiv::platform::x11
