#pragma once
// A base for decorators of the desktop's accessibility: it hands every call to the accessibility
// it wraps, so that a decorator overrides only what it changes, and a method added to
// Accessibility is forwarded here once instead of being missed by one decorator.

#include "KivMacHelper/platform/accessibility.h"

namespace kiv::platform {

class AccessibilityWrapper : public Accessibility {
public:
    explicit AccessibilityWrapper(Accessibility& target) : target_(&target) {}

    bool isProcessTrusted() override { return target().isProcessTrusted(); }
    bool isProcessTrustedWithPrompt() override { return target().isProcessTrustedWithPrompt(); }
    Element createSystemWideElement() override { return target().createSystemWideElement(); }
    AttributeResult copyAttributeValue(const Element& element,
                                       std::string_view attribute) override {
        return target().copyAttributeValue(element, attribute);
    }
    AttributeResult copyParameterizedAttributeValue(const Element& element,
                                                    std::string_view attribute,
                                                    const AttributeValue& parameter) override {
        return target().copyParameterizedAttributeValue(element, attribute, parameter);
    }
    AXError setAttributeValue(const Element& element, std::string_view attribute,
                              const AttributeValue& value) override {
        return target().setAttributeValue(element, attribute, value);
    }
    SettableResult isAttributeSettable(const Element& element,
                                       std::string_view attribute) override {
        return target().isAttributeSettable(element, attribute);
    }
    std::optional<ProcessId> processIdentifier(const Element& element) override {
        return target().processIdentifier(element);
    }

protected:
    // For a decorator that finds its target late: it overrides target().
    AccessibilityWrapper() = default;
    // Where every call goes.
    virtual Accessibility& target() { return *target_; }

private:
    Accessibility* target_ = nullptr;
};

}  // namespace kiv::platform
