#pragma once
// What one press of Backspace, Forward Delete or an arrow key counts in the X applications people
// type into, by the toolkit they publish on the accessibility bus; an unknown toolkit is taken to
// count whole characters, as most do. Backspace after "x" and a thumbs up with a skin tone leaves
// "x" in GTK and Chromium, and "x" with the bare thumbs up in Qt and in a terminal. Forward Delete
// and the arrows move between the editors' cursor positions, which are whole characters.
//
//   toolkit / application   Backspace    Forward Delete   Left, Right
//   GTK 3, GTK 4            character    character        character
//   Chromium                character    character        character
//   Qt                      code point   character        character
//   terminals (xterm, VTE)  code point   code point       code point

#include <string_view>

#include "KivMacHelper/platform/events.h"

namespace kiv::platform::x11 {

EditingUnits editingUnitsFor(std::string_view toolkit, bool terminal);

}  // namespace kiv::platform::x11
