#include "KivMacHelper/platform/atspi/frontmost_application.h"

#include <map>

#include "KivMacHelper/platform/atspi/editing_units.h"
#include "KivMacHelper/platform/atspi/key_profiles.h"
#include "KivMacHelper/platform/atspi/paste_keys.h"
#include "KivMacHelper/platform/atspi/process_toolkit.h"

namespace kiv::platform::atspi {

KeyProfile FrontmostApplication::keyProfile() const {
    const bool isTerminal = terminal();
    KeyProfile profile =
        keyProfileFor(publishedToolkit ? publishedToolkit() : std::string(), process(), isTerminal);
    if (!profile.unitsHoldInItsOwnView) {
        profile.units = editingUnitsOfFocus(
            profile.units, focusedWidget ? focusedWidget() : FocusedWidget::none, isTerminal);
    }
    return profile;
}

bool FrontmostApplication::takesTypedCharacter(std::u16string_view character) const {
    return !someEditorRefusesTyped(character) || atspi::takesTypedCharacter(process(), character);
}

FrontmostApplication frontmostApplication(Workspace& workspace, LoadedAccessibility& accessibility,
                                          TerminalTest isTerminal) {
    FrontmostApplication frontmost;
    frontmost.usesTerminalKeys = [&workspace, isTerminal = std::move(isTerminal)] {
        const auto application = workspace.frontmostApplication();
        return application && isTerminal(*application);
    };
    frontmost.hasNoPasteKey = [&workspace] {
        const auto application = workspace.frontmostApplication();
        return application && atspi::hasNoPasteKey(*application);
    };
    frontmost.publishedToolkit = [&accessibility] { return accessibility.frontmostToolkit(); };
    frontmost.focusedWidget = [&accessibility] { return accessibility.focusedWidget(); };
    frontmost.processToolkit = [&workspace, known = std::map<ProcessId, std::string>()]() mutable {
        const auto application = workspace.frontmostApplication();
        if (!application || application->pid == 0) {
            return std::string();
        }
        auto found = known.find(application->pid);
        if (found == known.end()) {
            found = known.emplace(application->pid, processToolkit(application->pid)).first;
        }
        return found->second;
    };
    return frontmost;
}

}  // namespace kiv::platform::atspi
