#pragma once
// What one press of Backspace, Forward Delete or an arrow key counts in the X applications people
// type into, by the toolkit they publish on the accessibility bus; an unknown toolkit is taken to
// count whole characters, as most do. Measured in the applications (tests/x11/real_apps_test.cpp)
// next to a thumbs up with a skin tone, "e" with a combining acute, and Devanagari "ki":
//
//   toolkit / application   Backspace                        Forward Delete   Left, Right
//   GTK 3, GTK 4            character; a code point after     character        character
//                           a sign of a script other than
//                           Latin, Greek or Cyrillic ("ki")
//   Chromium                character for an emoji; else a   character        character
//                           code point ("e" + acute, "ki")
//   Qt                      code point                       character        character
//   terminals (xterm, VTE)  code point (the tty's line       not posted: a terminal gets the
//                           editing; arrows and Delete       paste diff, never arrows
//                           reach the program as escapes)
//
// The table gives the presses that never erase more than asked. Where an application erases less
// (the exceptions above), the commands read the field back and press again; where the field
// cannot be read, the table is all they have.

#include <string_view>

#include "KivMacHelper/platform/events.h"

namespace kiv::platform::x11 {

EditingUnits editingUnitsFor(std::string_view toolkit, bool terminal);

}  // namespace kiv::platform::x11
