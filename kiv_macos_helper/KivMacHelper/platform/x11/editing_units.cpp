/*
 * Picks the units that editing keys count in from two toolkit names and a terminal flag; the first
 * test that matches wins, so a terminal gets code points whatever toolkit is named.
 */
#include "KivMacHelper/platform/x11/editing_units.h"

namespace kiv::platform::x11 {
namespace {

constexpr EditingUnits codePoints{TextUnit::codePoint, TextUnit::codePoint, TextUnit::codePoint};
constexpr EditingUnits backspaceByCodePoint{TextUnit::codePoint, TextUnit::character,
                                            TextUnit::character};

}  // namespace

EditingUnits editingUnitsFor(std::string_view publishedToolkit, std::string_view processToolkit,
                             bool terminal) {
    if (terminal || processToolkit == "Scintilla") {
        return codePoints;
    }
    if (processToolkit == "LibreOffice" || processToolkit == "KTextEditor" ||
        publishedToolkit == "Qt" || processToolkit == "Qt") {
        return backspaceByCodePoint;
    }
    if (!publishedToolkit.empty() || !processToolkit.empty()) {
        return {};
    }
    // Both names are empty: the default units go back with `known` cleared, which sets them apart
    // from the same defaults returned for a named toolkit.
    EditingUnits guess;
    guess.known = false;
    return guess;
}

}  // namespace kiv::platform::x11
