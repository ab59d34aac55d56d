#pragma once
// The last resort of a correction: delete backwards from the caret (assumed at the end of the
// previous text) and type again. Patch by patch from the last, or, when a patch lies more than 50
// characters before the end, once for everything after the common beginning. A selection the field
// reports is collapsed to its end first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <functional>

#include "KivMacHelper/insert/field_check.h"
#include "KivMacHelper/multipatch/multi_patch.h"
#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/answer.h"

namespace kiv::multipatch {

// Sends the KeyEventPayload of the retype (mode keyEventMultiPatch or keyEventMultiPatchSingle,
// with the correction's `modifierWaitMs`), after `checkBeforeAnswer` when given. Each erasure is
// read back in `field` when it can be read. Fails with "keyboard_event_unavailable"; what was
// retyped before stays.
void applyMultiPatchWithRetyping(platform::Platform& platform, report::Answer& answer,
                                 const std::string& previous, const std::string& next,
                                 const std::vector<MultiPatch>& patches,
                                 const insert::FieldCheck& field = {},
                                 const std::function<void()>& checkBeforeAnswer = {},
                                 std::optional<std::int64_t> modifierWaitMs = std::nullopt);

}  // namespace kiv::multipatch
