#pragma once
// The keymap the compositor types the seat's keys with, as it tells every client that binds the
// seat's keyboard (wl_keyboard's keymap event). Where the helper cannot give a keyboard a keymap
// of its own (GNOME's remote desktop keyboard types with the compositor's), this is what its keys
// carry.

#include <optional>
#include <string>

#include "KivMacHelper/platform/wayland/wayland_connection.h"

namespace kiv::platform::wayland {

// The keymap's text; nothing while the seat has no keyboard, or when the compositor sends none.
std::optional<std::string> seatKeymap(WaylandConnection& connection);

}  // namespace kiv::platform::wayland
