/*
 * Wraps the accessibility calls so that callers deal in plain optionals and booleans. Reads pass
 * two filters: the call must succeed with a value, and that value must hold exactly the requested
 * kind; nothing is converted between kinds. Trust and the focused element are the exceptions,
 * raising a HelperFailure because a command that asks for them cannot go on without them.
 */
#include "KivMacHelper/context/typed_attributes.h"

#include "KivMacHelper/platform/ax_names.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::context {
namespace {

using platform::AttributeResult;
using platform::AXValueBox;

// A read that succeeded with a value; anything else is absent.
const platform::AttributeValue* successfulValue(const AttributeResult& result) {
    // Success alone is not enough: a result can report no error and still hold the empty
    // alternative, which counts as absent.
    if (result.error != platform::axSuccess ||
        std::holds_alternative<std::monostate>(result.value)) {
        return nullptr;
    }
    // The pointer refers into the caller's result, which must outlive every use of it.
    return &result.value;
}

// A typed box of exactly the kind that holds T, unboxed; anything else is absent.
template <typename T>
std::optional<T> unboxed(const AttributeResult& result) {
    const auto* value = successfulValue(result);
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto* box = std::get_if<AXValueBox>(value);
    if (box == nullptr) {
        return std::nullopt;
    }
    // The box must hold T itself: a box with a Point, asked for as a Size, gives nothing.
    const auto* unboxedValue = std::get_if<T>(box);
    if (unboxedValue == nullptr) {
        return std::nullopt;
    }
    return *unboxedValue;
}

// The temporary result lasts until unboxed has returned, and unboxed hands back a copy, so no
// pointer into the result remains.
template <typename T>
std::optional<T> readBoxed(platform::Accessibility& accessibility, const Element& element,
                           std::string_view attribute) {
    return unboxed<T>(accessibility.copyAttributeValue(element, attribute));
}

}  // namespace

void requireAccessibilityTrust(platform::Accessibility& accessibility) {
    if (!accessibility.isProcessTrusted()) {
        throw report::HelperFailure(report::reasons::accessibilityNotTrusted);
    }
}

bool requestAccessibilityTrustPrompt(platform::Accessibility& accessibility) {
    // Checking first keeps the prompting call away from a process that is already trusted.
    if (accessibility.isProcessTrusted()) {
        return true;
    }
    return accessibility.isProcessTrustedWithPrompt();
}

Element focusedElement(platform::Accessibility& accessibility) {
    const Element systemWide = accessibility.createSystemWideElement();
    const AttributeResult result =
        accessibility.copyAttributeValue(systemWide, platform::ax::focusedUIElement);
    const auto* value = successfulValue(result);
    if (value == nullptr) {
        throw report::HelperFailure(report::reasons::focusedElementUnavailable);
    }
    const auto* element = std::get_if<Element>(value);
    // An element value can still be a null handle; rejecting it here means callers receive a
    // non-null element or a failure.
    if (element == nullptr || *element == nullptr) {
        // A value of another kind cannot be used as an element by this program's types; treat it
        // as no focus rather than pass on something that is not one.
        throw report::HelperFailure(report::reasons::focusedElementUnavailable);
    }
    return *element;
}

// A value of another kind, such as a number, is absent and not turned into text. An empty string
// is present, so callers can tell an empty field from an unreadable one.
std::optional<std::string> attributeString(platform::Accessibility& accessibility,
                                           const Element& element, std::string_view attribute) {
    const AttributeResult result = accessibility.copyAttributeValue(element, attribute);
    const auto* value = successfulValue(result);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* string = std::get_if<std::string>(value)) {
        return *string;
    }
    return std::nullopt;
}

std::optional<platform::Range> attributeRange(platform::Accessibility& accessibility,
                                              const Element& element, std::string_view attribute) {
    return readBoxed<platform::Range>(accessibility, element, attribute);
}

std::optional<platform::Point> attributePoint(platform::Accessibility& accessibility,
                                              const Element& element, std::string_view attribute) {
    return readBoxed<platform::Point>(accessibility, element, attribute);
}

std::optional<platform::Size> attributeSize(platform::Accessibility& accessibility,
                                            const Element& element, std::string_view attribute) {
    return readBoxed<platform::Size>(accessibility, element, attribute);
}

// A null handle is treated like a value of another kind, so an optional that holds something holds
// a non-null element.
std::optional<Element> attributeElement(platform::Accessibility& accessibility,
                                        const Element& element, std::string_view attribute) {
    const AttributeResult result = accessibility.copyAttributeValue(element, attribute);
    const auto* value = successfulValue(result);
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto* found = std::get_if<Element>(value);
    if (found == nullptr || *found == nullptr) {
        return std::nullopt;
    }
    return *found;
}

// The range travels as a boxed parameter, and the reply must be a boxed Rect; a failed call or any
// other kind of reply gives nothing.
std::optional<platform::Rect> parameterizedRangeBounds(platform::Accessibility& accessibility,
                                                       const Element& element,
                                                       platform::Range range) {
    return unboxed<platform::Rect>(accessibility.copyParameterizedAttributeValue(
        element, platform::ax::boundsForRange, AXValueBox{range}));
}

bool attributeIsSettable(platform::Accessibility& accessibility, const Element& element,
                         std::string_view attribute) {
    const platform::SettableResult result = accessibility.isAttributeSettable(element, attribute);
    // The settable flag counts only when the query itself succeeded.
    return result.error == platform::axSuccess && result.settable;
}

// True means that the write call reported success; the value is not read back to confirm it.
bool setAttributeString(platform::Accessibility& accessibility, const Element& element,
                        std::string_view attribute, const std::string& value) {
    return accessibility.setAttributeValue(element, attribute, value) == platform::axSuccess;
}

// The range is boxed for writing just as attributeRange expects it boxed when reading.
bool setAttributeRange(platform::Accessibility& accessibility, const Element& element,
                       std::string_view attribute, platform::Range range) {
    return accessibility.setAttributeValue(element, attribute, AXValueBox{range}) ==
           platform::axSuccess;
}

}  // namespace kiv::context
