#include "KivMacHelper/platform/atspi/frontmost_application.h"

#include "KivMacHelper/platform/atspi/paste_keys.h"
#include "KivMacHelper/platform/atspi/process_toolkit.h"

namespace kiv::platform::atspi {

bool FrontmostApplication::terminal() {
    const auto application = workspace_.frontmostApplication();
    return application && isTerminal_ && isTerminal_(*application);
}

bool FrontmostApplication::typesPastes() {
    const auto application = workspace_.frontmostApplication();
    return application && hasNoPasteKey(*application);
}

std::string FrontmostApplication::process() {
    const auto application = workspace_.frontmostApplication();
    if (!application || application->pid == 0) {
        return std::string();
    }
    auto found = processToolkits_.find(application->pid);
    if (found == processToolkits_.end()) {
        found = processToolkits_.emplace(application->pid, processToolkit(application->pid)).first;
    }
    return found->second;
}

KeyProfile FrontmostApplication::keyProfile() {
    const bool isTerminal = terminal();
    KeyProfile profile = keyProfileFor(accessibility_.frontmostToolkit(), process(), isTerminal);
    if (!profile.unitsHoldInItsOwnView) {
        profile.units =
            editingUnitsOfFocus(profile.units, accessibility_.focusedWidget(), isTerminal);
    }
    return profile;
}

bool FrontmostApplication::takesTypedCharacter(std::u16string_view character) {
    return !someEditorRefusesTyped(character) || atspi::takesTypedCharacter(process(), character);
}

}  // namespace kiv::platform::atspi
