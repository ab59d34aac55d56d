#pragma once
// Whether the focused element is a place to type: positive evidence of a text input, evidence of a
// control that never takes text, and the state word that folds the two. Attributes are only read;
// a read that fails is simply no evidence.

#include <optional>
#include <string>

#include "KivMacHelper/platform/accessibility.h"

namespace kiv::context {

// `selectedRange` is the element's "AXSelectedTextRange" as the caller already read it. True for a
// selected range, a settable selection, a settable string value, or a text-input role or subrole.
bool elementHasTextInputSemantics(platform::Accessibility& accessibility,
                                  const platform::Element& element,
                                  const std::optional<platform::Range>& selectedRange);

// True when the role or subrole is one of the controls that take no text (buttons, menus, static
// text and the like). Roles are matched exactly, letter case included.
bool elementClearlyRejectsTextInput(platform::Accessibility& accessibility,
                                    const platform::Element& element);

// "focused" with text focus, else "not-focused" for a control that rejects text, else "unknown".
std::string textFocusState(platform::Accessibility& accessibility, const platform::Element& element,
                           bool hasTextFocus);

}  // namespace kiv::context
