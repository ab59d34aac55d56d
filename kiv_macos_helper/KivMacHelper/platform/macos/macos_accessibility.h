#pragma once
// Accessibility over the Application Services accessibility API.
//
// Each call is one call of the API, on the caller's element. What comes back is turned into the
// boundary's values in one place (cf_values.h) and held to the attribute table of
// accessibility.h: an attribute of the table whose value is of another type answers axFailure,
// and a value of a type the boundary has no word for (an array, a date) likewise. An element
// another backend made answers axIllegalArgument without reaching the API.
//
// The system-wide element carries a messaging timeout, which the API applies to every element:
// an application that does not answer within it fails the call (axCannotComplete) instead of
// holding the run.

#include "KivMacHelper/platform/accessibility.h"

namespace kiv::platform::macos {

// How long one accessibility call waits for the application's answer.
inline constexpr float accessibilityMessagingTimeout = 2.0f;

class MacosAccessibility final : public Accessibility {
public:
    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt() override;
    Element createSystemWideElement() override;
    AttributeResult copyAttributeValue(const Element& element,
                                       std::string_view attribute) override;
    AttributeResult copyParameterizedAttributeValue(const Element& element,
                                                    std::string_view attribute,
                                                    const AttributeValue& parameter) override;
    AXError setAttributeValue(const Element& element, std::string_view attribute,
                              const AttributeValue& value) override;
    SettableResult isAttributeSettable(const Element& element,
                                       std::string_view attribute) override;
    std::optional<ProcessId> processIdentifier(const Element& element) override;
};

}  // namespace kiv::platform::macos
