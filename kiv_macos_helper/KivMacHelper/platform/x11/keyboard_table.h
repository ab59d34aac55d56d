#pragma once
// The keyboard map the X server holds, read whole and changed a batch of keys at a time.

#include <X11/Xlib.h>

#include <span>

#include "KivMacHelper/platform/x11/key_plan.h"
#include "KivMacHelper/platform/x11/lent_keys.h"

namespace kiv::platform::x11 {

// The whole map; empty when the server hands out none.
KeyTable readKeyTable(Display* display);

// Gives each key of `lends` its keysym at both levels (NoSymbol empties it): one change of the map
// for each run of adjacent key codes, and waits until the server has made them. The number of
// changes.
int changeKeys(Display* display, std::span<const KeyStep> lends);

}  // namespace kiv::platform::x11
