#pragma once
// What an application's own keys do, by the family it belongs to: the chord that pastes the
// CLIPBOARD, whether Shift+arrows select and typing replaces the selection, what Backspace,
// Forward Delete and the arrows count, and whether a key may be a command rather than text.
// Measured in the applications (tests/x11/real_apps_test.cpp, tests/x11/editor_keys_test.cpp):
//
//   family              paste chord       Shift+arrows  typing over a   keys      editing units
//                                         select        selection
//   toolkits (GTK, Qt,  Control+V         yes           replaces it     text      editing_units.h
//   Chromium, Gecko, LibreOffice, ...)
//   terminals           Control+Shift+V   no            -               text      code points
//   Emacs               Shift+Insert      yes           inserts beside  text      Backspace and
//                       (yank, which                    it (no delete-            Delete: a code
//                       takes a newer                   selection-mode);          point; arrows:
//                       CLIPBOARD)                      Delete erases it          a character
//   vi in a window      -                 -             -               commands  -
//   (gvim)              (Normal mode takes every key as a command and its mode cannot be known)
//   Java (Swing, AWT)   Control+V         yes           replaces it     text      editing_units.h
//
// Java's paste chord and selection were measured by hand in a Swing text area (Shift+Insert
// pastes there too); its units in the tests.
//
// Deleting Emacs's selection before text goes in is exact with delete-selection-mode on as well,
// and Shift+Insert pastes in CUA mode too: the row holds for the common settings, not only -Q.
// An application of no family known gets the toolkits' keys with the units marked as a guess.

#include <string_view>

#include "KivMacHelper/platform/events.h"

namespace kiv::platform::atspi {

enum class PasteChord { controlV, controlShiftV, shiftInsert };

struct KeyProfile {
    PasteChord paste = PasteChord::controlV;
    bool shiftArrowsSelect = true;
    // A key may be a command (a modal editor): none may be posted, since what it does depends on
    // a mode nothing tells.
    bool keysAreCommands = false;
    // What the editing keys count, and whether typing replaces a selection.
    EditingUnits units;
    // Whether the units were measured in the editor's own view (Emacs draws its buffer itself),
    // rather than in its toolkit's text widgets, where alone a toolkit's units hold.
    bool unitsHoldInItsOwnView = false;
    bool operator==(const KeyProfile&) const = default;
};

// `processToolkit` as processToolkit() names it (the editors "Emacs", "Vim" and "Java" among
// them), `publishedToolkit` as on the accessibility bus, which changes only the units; either
// may be empty.
KeyProfile keyProfileFor(std::string_view publishedToolkit, std::string_view processToolkit,
                         bool terminal);

}  // namespace kiv::platform::atspi
