#include "KivMacHelper/platform/atspi/paste_keys.h"

#include <string>

namespace kiv::platform::atspi {

// Shift+Insert pastes the PRIMARY selection, and Control+V (with Shift or not) quotes the next key:
// a paste chord would type nothing, and make the user's next key a literal one.
bool hasNoPasteKey(const RunningApplication& application) {
    const std::string name = application.localizedName.value_or("");
    return name == "XTerm" || name == "UXTerm" || name == "xterm" || name == "uxterm";
}

}  // namespace kiv::platform::atspi
