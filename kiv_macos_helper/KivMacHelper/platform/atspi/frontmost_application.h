#pragma once
// What a desktop backend's events ask of the application in front to play keys for it: whether it
// edits with terminal keys or has no paste key at all (paste_keys.h), which toolkit its process
// runs and which it publishes on the accessibility bus, and from those how its editing keys count
// and which typed characters it takes (key_profiles.h, editing_units.h), as far as the widget
// that has the focus lets them be known. Each answer is asked when needed: asking which
// application is in front takes a round trip to the desktop.

#include <map>
#include <string>
#include <string_view>

#include "KivMacHelper/platform/atspi/editing_units.h"
#include "KivMacHelper/platform/atspi/key_profiles.h"
#include "KivMacHelper/platform/atspi/loaded_accessibility.h"
#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/linux/terminal_test.h"
#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform::atspi {

class FrontmostApplication {
public:
    // The application in front as `workspace` names it, its published toolkit and focused widget
    // from `accessibility`; `isTerminal` tells a terminal by its name.
    FrontmostApplication(Workspace& workspace, LoadedAccessibility& accessibility,
                         TerminalTest isTerminal)
        : workspace_(workspace),
          accessibility_(accessibility),
          isTerminal_(std::move(isTerminal)) {}

    // Whether it takes the paste shortcut of terminals.
    bool terminal();
    // Whether it has no paste key at all, so that the paste shortcut types the pasted text
    // instead (paste_keys.h).
    bool typesPastes();
    // The toolkit or editor component its process runs (processToolkit()), empty when unknown.
    // A process's mapped libraries are read once per run, since the answer does not change in it.
    std::string process();
    // Its keys' family (key_profiles.h). The chord and whether keys are commands need no
    // accessibility: only the units ask the bus.
    KeyProfile keyProfile();
    PasteChord pasteChord() { return keyProfileFor({}, process(), terminal()).paste; }
    bool keysAreCommands() { return keyProfileFor({}, process(), terminal()).keysAreCommands; }
    EditingUnits editingUnits() { return keyProfile().units; }
    bool takesTypedCharacter(std::u16string_view character);

private:
    Workspace& workspace_;
    LoadedAccessibility& accessibility_;
    TerminalTest isTerminal_;
    std::map<ProcessId, std::string> processToolkits_;
};

}  // namespace kiv::platform::atspi
