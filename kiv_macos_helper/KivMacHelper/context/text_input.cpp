/*
 * Weighs the evidence that an element takes text. The positive test starts with what the caller
 * has already read, goes on to settable attributes and ends with roles, stopping at the first hit.
 * The state word receives that verdict as a flag and looks at the rejecting roles only when it is
 * false, so positive evidence outweighs a rejecting role.
 */
#include "KivMacHelper/context/text_input.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/platform/ax_names.h"

namespace kiv::context {
namespace {

constexpr std::array<std::string_view, 5> textInputRoles = {
    platform::ax::textFieldRole, platform::ax::textAreaRole, platform::ax::comboBoxRole,
    platform::ax::secureTextFieldRole, platform::ax::searchFieldRole};

// A role in neither list rejects nothing, so without text focus it leads to "unknown" rather than
// "not-focused".
constexpr std::array<std::string_view, 12> rejectingRoles = {
    platform::ax::buttonRole,      platform::ax::checkBoxRole,   platform::ax::radioButtonRole,
    platform::ax::popUpButtonRole, platform::ax::menuButtonRole, platform::ax::menuItemRole,
    platform::ax::staticTextRole,  platform::ax::imageRole,      platform::ax::sliderRole,
    platform::ax::incrementorRole, platform::ax::tabGroupRole,   platform::ax::toolbarRole};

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
    // A settable selection counts even when the range itself could not be read.
    if (attributeIsSettable(accessibility, element, platform::ax::selectedTextRange)) {
        return true;
    }
    // Both halves are needed: a slider's value may be settable too, but it is a number, which
    // attributeString reports as absent.
    if (attributeString(accessibility, element, platform::ax::value) &&
        attributeIsSettable(accessibility, element, platform::ax::value)) {
        return true;
    }
    // The subrole is checked against the same list because macOS reports secure and search fields
    // as subroles of a text field.
    return isOneOf(textInputRoles, roleAttribute(accessibility, element, platform::ax::role)) ||
           isOneOf(textInputRoles, roleAttribute(accessibility, element, platform::ax::subrole));
}

bool elementClearlyRejectsTextInput(platform::Accessibility& accessibility,
                                    const platform::Element& element) {
    const std::string role = roleAttribute(accessibility, element, platform::ax::role);
    const std::string subrole = roleAttribute(accessibility, element, platform::ax::subrole);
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
