#pragma once
// What one press of Backspace, Forward Delete or an arrow key counts in the X applications people
// type into: by the editor component or toolkit their process runs (its mapped libraries), else by
// the toolkit they publish on the accessibility bus. Measured in the applications
// (tests/x11/real_apps_test.cpp) next to a thumbs up with a skin tone, "e" with a combining acute,
// and Devanagari "ki":
//
//   toolkit / application   Backspace                        Forward Delete   Left, Right
//   GTK 3, GTK 4            character; a code point after     character        character
//                           a sign of a script other than
//                           Latin, Greek or Cyrillic ("ki")
//   Chromium, Gecko         character for an emoji; else a   character        character
//                           code point ("e" + acute, "ki")
//   Qt, KTextEditor         code point                       character        character
//   LibreOffice             code point                       character        character
//   Scintilla (geany)       code point                       code point       code point
//   Java (Swing)            code point                       code point       character (but
//                                                                             Left over one beyond
//                                                                             the BMP goes further)
//   terminals (xterm, VTE)  code point (the tty's line       not posted: a terminal gets the
//                           editing; arrows and Delete       paste diff, never arrows
//                           reach the program as escapes)
//
// The table gives the presses that never erase more than asked. Where an application erases less
// (the exceptions above), the commands read the field back and press again; where the field
// cannot be read, the table is all they have. It holds for the toolkit's own text widgets only:
// an application may draw a view of its own (a drawing area, a canvas, an editor's buffer) that
// counts however it likes, and so may one that publishes nothing. So the units count as known
// only for a terminal, or for a focused widget that publishes its text with an editable-text
// role in a toolkit of the table; everywhere else they are the common ones marked as a guess
// (`known` false).

#include <string_view>

#include "KivMacHelper/platform/events.h"

namespace kiv::platform::atspi {

// What is focused on the accessibility bus, as far as the editing keys go.
enum class FocusedWidget {
    none,         // nothing (accessibility off, an application that publishes nothing)
    withoutText,  // an object that publishes no text, or not with an editable-text role
    textWidget,   // the Text interface with an editable-text role, as the toolkits' widgets have
};

// The units of the table for the application's toolkits, `known` false when it names neither.
// `publishedToolkit` as on the accessibility bus ("GTK", "gtk", "Qt", "Chromium", "Gecko"),
// `processToolkit` as processToolkit() names it; either may be empty.
EditingUnits editingUnitsFor(std::string_view publishedToolkit, std::string_view processToolkit,
                             bool terminal);

// The table's `units` for the widget that has the focus: kept for a terminal and a toolkit's text
// widget, marked as a guess for anything else.
EditingUnits editingUnitsOfFocus(EditingUnits units, FocusedWidget focused, bool terminal);

// Whether an application whose process runs `processToolkit` takes `character` (one character,
// as UTF-16 units) from a key that types it. KDE's text editor takes a typed character only when
// its first UTF-16 unit is printable, which a high surrogate is not: everything beyond the Basic
// Multilingual Plane is dropped. Java cuts a typed keysym to its 16 bits (U+1F44B arrives as
// U+F44B). LibreOffice's AutoCorrect turns a typed straight quote, double or single, into a
// typographic one.
bool takesTypedCharacter(std::string_view processToolkit, std::u16string_view character);

// Whether takesTypedCharacter answers no for `character` in any process: only then need the
// process be asked.
bool someEditorRefusesTyped(std::u16string_view character);

// Whether an application whose process runs `processToolkit` takes what a Wayland virtual
// keyboard types on the spare keys it remaps. Chromium on Wayland drops most of them and cuts the
// keysyms beyond the BMP to 16 bits (typed "wörld" arrived as "wrld", U+1F44D as U+F44D): there
// only the keymap's own keys type, and the rest is pasted.
bool takesSpareKeys(std::string_view processToolkit);

}  // namespace kiv::platform::atspi
