#pragma once
// A base for decorators of the desktop's accessibility: it hands every call to the accessibility
// it wraps, so that a decorator overrides only what it changes.

#include "KivMacHelper/platform/accessibility.h"

namespace kiv::platform {

class AccessibilityWrapper : public Accessibility {
public:
    explicit AccessibilityWrapper(Accessibility& target) : target_(target) {}

    bool isProcessTrusted() override { return target_.isProcessTrusted(); }
    bool isProcessTrustedWithPrompt() override { return target_.isProcessTrustedWithPrompt(); }
    Element createSystemWideElement() override { return target_.createSystemWideElement(); }
    AttributeResult copyAttributeValue(const Element& element,
                                       std::string_view attribute) override {
        return target_.copyAttributeValue(element, attribute);
    }
    AttributeResult copyParameterizedAttributeValue(const Element& element,
                                                    std::string_view attribute,
                                                    const AttributeValue& parameter) override {
        return target_.copyParameterizedAttributeValue(element, attribute, parameter);
    }
    AXError setAttributeValue(const Element& element, std::string_view attribute,
                              const AttributeValue& value) override {
        return target_.setAttributeValue(element, attribute, value);
    }
    SettableResult isAttributeSettable(const Element& element,
                                       std::string_view attribute) override {
        return target_.isAttributeSettable(element, attribute);
    }
    std::optional<ProcessId> processIdentifier(const Element& element) override {
        return target_.processIdentifier(element);
    }

protected:
    Accessibility& target() { return target_; }

private:
    Accessibility& target_;
};

}  // namespace kiv::platform
