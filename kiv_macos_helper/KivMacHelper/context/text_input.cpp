#include "KivMacHelper/context/text_input.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "KivMacHelper/context/accessibility.h"

namespace kiv::context {
namespace {

constexpr std::array<std::string_view, 5> textInputRoles = {
    "AXTextField", "AXTextArea", "AXComboBox", "AXSecureTextField", "AXSearchField"};

constexpr std::array<std::string_view, 12> rejectingRoles = {
    "AXButton",     "AXCheckBox", "AXRadioButton", "AXPopUpButton", "AXMenuButton", "AXMenuItem",
    "AXStaticText", "AXImage",    "AXSlider",      "AXIncrementor", "AXTabGroup",   "AXToolbar"};

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N>& roles, std::string_view role) {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

// An absent role reads as the empty text, which is in no list.
std::string roleAttribute(platform::Accessibility& accessibility, const platform::Element& element,
                          std::string_view attribute) {
    return attributeString(accessibility, element, attribute).value_or("");
}

}  // namespace

bool elementHasTextInputSemantics(platform::Accessibility& accessibility,
                                  const platform::Element& element,
                                  const std::optional<platform::Range>& selectedRange) {
    if (selectedRange) {
        return true;
    }
    if (attributeIsSettable(accessibility, element, "AXSelectedTextRange")) {
        return true;
    }
    if (attributeString(accessibility, element, "AXValue") &&
        attributeIsSettable(accessibility, element, "AXValue")) {
        return true;
    }
    return isOneOf(textInputRoles, roleAttribute(accessibility, element, "AXRole")) ||
           isOneOf(textInputRoles, roleAttribute(accessibility, element, "AXSubrole"));
}

bool elementClearlyRejectsTextInput(platform::Accessibility& accessibility,
                                    const platform::Element& element) {
    const std::string role = roleAttribute(accessibility, element, "AXRole");
    const std::string subrole = roleAttribute(accessibility, element, "AXSubrole");
    return isOneOf(rejectingRoles, role) || isOneOf(rejectingRoles, subrole);
}

std::string textFocusState(platform::Accessibility& accessibility, const platform::Element& element,
                           bool hasTextFocus) {
    if (hasTextFocus) {
        return "focused";
    }
    return elementClearlyRejectsTextInput(accessibility, element) ? "not-focused" : "unknown";
}

}  // namespace kiv::context
