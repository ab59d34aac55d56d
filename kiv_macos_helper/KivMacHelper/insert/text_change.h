#pragma once
// How every command that changes text starts.

#include <optional>
#include <string>

#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/answer.h"

namespace kiv::insert {

// The trust check ("accessibility_not_trusted"), then the frontmost guard, which answers
// "focus-lost" itself when the required application is not in front. Returns whether the command
// goes on.
bool proceedWithTextChange(platform::Platform& platform, report::Answer& answer,
                           const std::optional<std::string>& requireFrontmostApp);

}  // namespace kiv::insert
