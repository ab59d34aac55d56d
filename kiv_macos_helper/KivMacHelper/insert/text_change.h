#pragma once
// How every command that changes text starts.

#include <optional>
#include <string>
#include <string_view>

#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/answer.h"

namespace kiv::insert {

// The trust check ("accessibility_not_trusted"), then the frontmost guard, which answers
// "focus-lost" itself when the required application is not in front. Returns whether the command
// goes on.
bool proceedWithTextChange(platform::Platform& platform, report::Answer& answer,
                           const std::optional<std::string>& requireFrontmostApp);

// Fails with `reason` when `text`, which the command is about to put into the field, holds a
// character that no way into a field carries: U+0000 ends the strings of the accessibility bus and
// of the toolkits, so it neither arrives typed, pasted nor written. Called before anything is
// touched, so that the field never ends up with part of the text.
void requireCarriedText(std::string_view text, const char* reason);

}  // namespace kiv::insert
