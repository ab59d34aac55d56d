#pragma once
// What a desktop backend's events ask of the application in front to play keys for it: whether it
// edits with terminal keys or has no paste key at all (paste_keys.h), which toolkit its process
// runs and which it publishes on the accessibility bus, and from those how its editing keys count
// and which typed characters it takes (key_profiles.h, editing_units.h), as far as the widget
// that has the focus lets them be known. Each answer is asked when needed: asking which
// application is in front takes a round trip to the desktop.

#include <functional>
#include <string>
#include <string_view>

#include "KivMacHelper/platform/atspi/editing_units.h"
#include "KivMacHelper/platform/atspi/key_profiles.h"
#include "KivMacHelper/platform/atspi/loaded_accessibility.h"
#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/linux/terminal_test.h"
#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform::atspi {

struct FrontmostApplication {
    // Whether it takes the paste shortcut of terminals.
    std::function<bool()> usesTerminalKeys;
    // Whether it has no paste key at all (paste_keys.h).
    std::function<bool()> hasNoPasteKey;
    // The toolkit it publishes on the accessibility bus ("GTK", "Qt", "Chromium", ...), empty
    // when unknown.
    std::function<std::string()> publishedToolkit;
    // The toolkit or editor component its process runs (processToolkit()), empty when unknown.
    std::function<std::string()> processToolkit;
    // What has the focus in it on the accessibility bus.
    std::function<FocusedWidget()> focusedWidget;

    bool terminal() const { return usesTerminalKeys && usesTerminalKeys(); }
    // Whether the paste shortcut types the pasted text instead.
    bool typesPastes() const { return hasNoPasteKey && hasNoPasteKey(); }
    std::string process() const { return processToolkit ? processToolkit() : std::string(); }
    // Its keys' family (key_profiles.h). The chord and whether keys are commands need no
    // accessibility: only the units ask the bus.
    KeyProfile keyProfile() const;
    PasteChord pasteChord() const { return keyProfileFor({}, process(), terminal()).paste; }
    bool keysAreCommands() const {
        return keyProfileFor({}, process(), terminal()).keysAreCommands;
    }
    EditingUnits editingUnits() const { return keyProfile().units; }
    bool takesTypedCharacter(std::u16string_view character) const;
};

// The application in front as `workspace` names it, its published toolkit from `accessibility`;
// a process's mapped libraries are read once per run, since the answer does not change in it.
FrontmostApplication frontmostApplication(Workspace& workspace, LoadedAccessibility& accessibility,
                                          TerminalTest isTerminal);

}  // namespace kiv::platform::atspi
