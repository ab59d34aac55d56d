#pragma once
// AT-SPI roles as the program's role names: the roles of text fields, controls and windows that
// the commands tell apart; every other role is the unknown role.

#include <cstdint>
#include <string_view>

namespace kiv::platform::atspi {

std::string_view roleName(std::uint32_t number);

// The roles toolkits give their own text widgets: entries, text views, documents, terminals.
bool isEditableTextRole(std::uint32_t number);

// Frames, windows and dialogs: what the window attribute leads to.
bool isWindowRole(std::uint32_t number);

}  // namespace kiv::platform::atspi
