/*
 * Asks accessibility for the focused element's selected range, but moves the caret with a posted
 * key press.
 */
#include "KivMacHelper/multipatch/field_selection.h"

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/platform/ax_names.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::multipatch {
namespace {

constexpr double waitAfterCollapse = 0.04;

}  // namespace

std::optional<std::int64_t> fieldSelectionLength(platform::Platform& platform) {
    try {
        const auto element = context::focusedElement(platform.accessibility);
        if (const auto range = context::attributeRange(platform.accessibility, element,
                                                       platform::ax::selectedTextRange)) {
            // A bare caret gives 0, which callers can tell from an unknown selection, given as no
            // value.
            return range->length;
        }
    } catch (const report::HelperFailure&) {
        // No focused element: nothing is known of a selection.
    }
    return std::nullopt;
}

void collapseSelectionToItsEnd(platform::Platform& platform) {
    input::postRightArrowPress(platform);
    // Keys posted right after this would otherwise risk reaching the field before its caret has
    // moved.
    platform.clock.sleep(waitAfterCollapse);
}

}  // namespace kiv::multipatch
