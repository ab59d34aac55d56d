#pragma once
// The backend's element: one accessibility object, held by its own retained reference for as
// long as a copy of the handle lives. Only elements of this type are answered; another
// backend's handle is a foreign object, never cast to a framework reference.

#include <memory>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/macos/cf_ref.h"
#include "KivMacHelper/platform/macos/frameworks.h"

namespace kiv::platform::macos {

class MacosElement final : public ElementRef {
public:
    explicit MacosElement(CFRef<AXUIElementRef> element) : element_(std::move(element)) {}
    AXUIElementRef get() const { return element_.get(); }

private:
    CFRef<AXUIElementRef> element_;
};

inline Element elementOf(CFRef<AXUIElementRef> element) {
    return std::make_shared<const MacosElement>(std::move(element));
}

// The framework's reference behind `element`; null for an element this backend did not make.
inline AXUIElementRef axElementOf(const Element& element) {
    const auto* own = dynamic_cast<const MacosElement*>(element.get());
    return own != nullptr ? own->get() : nullptr;
}

}  // namespace kiv::platform::macos
