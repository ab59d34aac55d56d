#include "KivMacHelper/platform/x11/editing_units.h"

namespace kiv::platform::x11 {

EditingUnits editingUnitsFor(std::string_view toolkit, bool terminal) {
    if (terminal) {
        return {TextUnit::codePoint, TextUnit::codePoint, TextUnit::codePoint};
    }
    if (toolkit == "Qt") {
        return {TextUnit::codePoint, TextUnit::character, TextUnit::character};
    }
    return {};
}

}  // namespace kiv::platform::x11
