#pragma once
// Applications that edit text with terminal-style key bindings (terminal emulators and some code
// editors): arrow keys, Backspace and accessibility writes there do not behave like in an ordinary
// text field, so the correction paths paste instead.

#include <optional>
#include <string>

namespace kiv::context {

bool appUsesTerminalKeyBindings(const std::optional<std::string>& name,
                                const std::optional<std::string>& bundleIdentifier);

}  // namespace kiv::context
