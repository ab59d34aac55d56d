#pragma once
// The keymap the compositor gives its clients' keyboards: what the keys of the seat type. On a
// desktop whose compositor plays the helper's keys through its own keymap (KDE's fake input,
// GNOME's remote desktop), these are the only characters a key can type.

#include <memory>

#include "KivMacHelper/platform/wayland/keymap.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"

namespace kiv::platform::wayland {

// Asks the seat for a keyboard and reads the keymap the compositor sends it. Nothing when there
// is no seat or the seat has no keyboard, the compositor sends no keymap in xkbcommon's format,
// or it cannot be read or compiled.
std::unique_ptr<Keymap> compositorKeymap(WaylandConnection& connection);

}  // namespace kiv::platform::wayland
