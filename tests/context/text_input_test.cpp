/*
 * Feeds descriptions of a focused element to the text-input classifiers and checks three linked
 * answers. Each table row becomes a simulated desktop, whose focused element and selected range
 * are read back through the accessibility interface. The verdict on text semantics is then handed
 * to the focus-state function, so a wrong verdict can also show up as a wrong state.
 */
#include "KivMacHelper/context/text_input.h"

#include <gtest/gtest.h>

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"

namespace kiv::context {
namespace {

using platform::Range;

// A focused element described by what accessibility reports about it.
struct ElementCase {
    std::string label;
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    std::optional<std::string> value;
    std::optional<Range> selection;
    // Names of the attributes that may be written. This counts as evidence on its own: a group
    // with the value "draft" is a text input only when AXValue is listed here.
    std::vector<std::string> settable;
    std::map<std::string, platform::AXError> errors;
    bool hasTextInput;
    // Independent of hasTextInput, as both can be true. The button with a selected range has both,
    // and its state is "focused", so evidence of text outranks a rejecting role.
    bool rejectsTextInput;
    // "focused" when there is text evidence, "not-focused" when there is only a rejection, and
    // "unknown" when there is neither.
    std::string state;
};

TEST(TextInputClassification, JudgesTheFocusedElementByItsAttributes) {
    // clang-format off
    const std::vector<ElementCase> cases = {
        {"a selected range makes even a button a text input",
         "AXButton", {}, "OK", Range{0, 0}, {}, {}, true, true, "focused"},
        {"a settable selection without a range",
         "AXGroup", {}, {}, {}, {"AXSelectedTextRange"}, {}, true, false, "focused"},
        {"a settable string value",
         "AXGroup", {}, "draft", {}, {"AXValue"}, {}, true, false, "focused"},
        {"a read-only value",
         "AXGroup", {}, "draft", {}, {}, {}, false, false, "unknown"},
        {"a settable value that does not read as a string",
         "AXGroup", {}, {}, {}, {"AXValue"}, {}, false, false, "unknown"},
        {"a failing settability query",
         "AXGroup", {}, {}, {}, {"AXSelectedTextRange"},
         {{"AXSelectedTextRange", platform::axCannotComplete}}, false, false, "unknown"},
        {"a secure field with no value and no selection",
         "AXSecureTextField", {}, {}, {}, {}, {}, true, false, "focused"},
        {"a search field subrole",
         "AXGroup", "AXSearchField", {}, {}, {}, {}, true, false, "focused"},
        {"static text",
         "AXStaticText", {}, "Label", {}, {}, {}, false, true, "not-focused"},
        {"a rejecting subrole",
         "AXGroup", "AXToolbar", {}, {}, {}, {}, false, true, "not-focused"},
        {"nothing at all",
         {}, {}, {}, {}, {}, {}, false, false, "unknown"},
        {"roles in another letter case",
         "axbutton", "axtextfield", {}, {}, {}, {}, false, false, "unknown"},
    };
    // clang-format on
    for (const auto& c : cases) {
        platform::sim::Desktop desktop;
        // Absent attributes are assigned too, so that nothing the default focus already holds can
        // decide a case.
        desktop.focus->role = c.role;
        desktop.focus->subrole = c.subrole;
        desktop.focus->value = c.value;
        desktop.focus->selection = c.selection;
        desktop.focus->settable = c.settable;
        desktop.focus->errors = c.errors;
        platform::sim::SimulatedDesktop simulated(desktop);
        const platform::Element element = focusedElement(simulated);
        const auto selection = attributeRange(simulated, element, "AXSelectedTextRange");

        const bool hasText = elementHasTextInputSemantics(simulated, element, selection);
        EXPECT_EQ(hasText, c.hasTextInput) << c.label;
        EXPECT_EQ(elementClearlyRejectsTextInput(simulated, element), c.rejectsTextInput)
            << c.label;
        EXPECT_EQ(textFocusState(simulated, element, hasText), c.state) << c.label;
    }
}

}  // namespace
}  // namespace kiv::context
