#include "KivMacHelper/platform/atspi/key_profiles.h"

#include "KivMacHelper/platform/atspi/editing_units.h"

namespace kiv::platform::atspi {
namespace {

KeyProfile emacs() {
    KeyProfile profile;
    profile.paste = PasteChord::shiftInsert;
    profile.units = {TextUnit::codePoint, TextUnit::codePoint, TextUnit::character};
    profile.units.typingReplacesSelection = false;
    profile.unitsHoldInItsOwnView = true;
    return profile;
}

KeyProfile modalEditor() {
    KeyProfile profile;
    profile.keysAreCommands = true;
    profile.units.known = false;
    return profile;
}

KeyProfile java(std::string_view publishedToolkit) {
    KeyProfile profile;
    profile.units = editingUnitsFor(publishedToolkit, "Java", false);
    return profile;
}

KeyProfile terminalKeys() {
    KeyProfile profile;
    profile.paste = PasteChord::controlShiftV;
    profile.shiftArrowsSelect = false;
    profile.units = editingUnitsFor({}, {}, true);
    return profile;
}

}  // namespace

KeyProfile keyProfileFor(std::string_view publishedToolkit, std::string_view processToolkit,
                         bool terminal) {
    // An editor's own keys come before its toolkit's: Emacs and gvim run GTK.
    if (processToolkit == "Emacs") {
        return emacs();
    }
    if (processToolkit == "Vim") {
        return modalEditor();
    }
    if (terminal) {
        return terminalKeys();
    }
    if (processToolkit == "Java") {
        return java(publishedToolkit);
    }
    KeyProfile profile;
    profile.units = editingUnitsFor(publishedToolkit, processToolkit, false);
    return profile;
}

}  // namespace kiv::platform::atspi
