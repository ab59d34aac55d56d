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
//
// A write the application accepted is read back before it answers success: Cocoa's own fields
// show it by the time they answer, but a web view answers first and applies it later, and a
// selection written there and not yet applied would put what is typed next in the wrong place.
// A value that has not read back as written within writeShowsWithin answers axCannotComplete.

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/clock.h"

namespace kiv::platform::macos {

// How long one accessibility call waits for the application's answer.
inline constexpr float accessibilityMessagingTimeout = 2.0f;
// How long a write may take to show, and how often it is read meanwhile.
inline constexpr double writeShowsWithin = 0.5;
inline constexpr double writeReadBackInterval = 0.01;

class MacosAccessibility final : public Accessibility {
public:
    // `clock` paces the reads that wait for a write to show.
    explicit MacosAccessibility(Clock& clock) : clock_(clock) {}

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

private:
    Clock& clock_;
};

}  // namespace kiv::platform::macos
