#pragma once
// The selection the keystroke strategies find in the field. They work from a caret at the end of
// the previous text; a selection ending there is collapsed to its end first, else the first key
// would replace it.

#include <cstdint>
#include <optional>

#include "KivMacHelper/platform/platform.h"

namespace kiv::multipatch {

// The length of the field's selection (UTF-16 units), when the field tells it.
std::optional<std::int64_t> fieldSelectionLength(platform::Platform& platform);

// One Right Arrow press, then the pause the field needs to move its caret. Fails with
// "keyboard_event_unavailable".
void collapseSelectionToItsEnd(platform::Platform& platform);

}  // namespace kiv::multipatch
