#pragma once
// The program's typed view of accessibility: the trust check, the focused element, and readers and
// writers that turn loosely typed attribute values into plain optional values. Every read that
// fails, for whatever reason, is simply absent; every write that fails is false.

#include <optional>
#include <string>
#include <string_view>

#include "KivMacHelper/platform/accessibility.h"

namespace kiv::context {

using platform::Element;

// Fails with "accessibility_not_trusted" unless the process holds the permission.
void requireAccessibilityTrust(platform::Accessibility& accessibility);

// True at once, without a prompt, when already trusted; otherwise asks the desktop to show its
// prompt and answers the trust it reports right away.
bool requestAccessibilityTrustPrompt(platform::Accessibility& accessibility);

// The element with keyboard focus, asked afresh of a new system-wide element on every call.
// Fails with "focused_element_unavailable".
Element focusedElement(platform::Accessibility& accessibility);

std::optional<std::string> attributeString(platform::Accessibility& accessibility,
                                           const Element& element, std::string_view attribute);
std::optional<platform::Range> attributeRange(platform::Accessibility& accessibility,
                                              const Element& element, std::string_view attribute);
std::optional<platform::Point> attributePoint(platform::Accessibility& accessibility,
                                              const Element& element, std::string_view attribute);
std::optional<platform::Size> attributeSize(platform::Accessibility& accessibility,
                                            const Element& element, std::string_view attribute);
// Any value read with success is taken as an element, unchecked.
std::optional<Element> attributeElement(platform::Accessibility& accessibility,
                                        const Element& element, std::string_view attribute);

// The screen bounds of a text range ("AXBoundsForRange"), returned exactly as reported.
std::optional<platform::Rect> parameterizedRangeBounds(platform::Accessibility& accessibility,
                                                       const Element& element,
                                                       platform::Range range);

bool attributeIsSettable(platform::Accessibility& accessibility, const Element& element,
                         std::string_view attribute);
bool setAttributeString(platform::Accessibility& accessibility, const Element& element,
                        std::string_view attribute, const std::string& value);
bool setAttributeRange(platform::Accessibility& accessibility, const Element& element,
                       std::string_view attribute, platform::Range range);

}  // namespace kiv::context
