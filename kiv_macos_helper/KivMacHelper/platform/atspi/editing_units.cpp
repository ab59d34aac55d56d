#include "KivMacHelper/platform/atspi/editing_units.h"

#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::atspi {
namespace {

constexpr EditingUnits codePoints{TextUnit::codePoint, TextUnit::codePoint, TextUnit::codePoint};
constexpr EditingUnits backspaceByCodePoint{TextUnit::codePoint, TextUnit::character,
                                            TextUnit::character};
constexpr EditingUnits java{TextUnit::codePoint, TextUnit::codePoint, TextUnit::character, true,
                            false};

}  // namespace

EditingUnits editingUnitsFor(std::string_view publishedToolkit, std::string_view processToolkit,
                             bool terminal) {
    if (terminal || processToolkit == "Scintilla") {
        return codePoints;
    }
    if (processToolkit == "Java") {
        return java;
    }
    if (processToolkit == "LibreOffice" || processToolkit == "KTextEditor" ||
        publishedToolkit == "Qt" || processToolkit == "Qt") {
        return backspaceByCodePoint;
    }
    if (!publishedToolkit.empty() || !processToolkit.empty()) {
        return {};
    }
    EditingUnits guess;
    guess.known = false;
    return guess;
}

bool takesSpareKeys(std::string_view processToolkit) {
    return processToolkit != "Chromium";
}

bool takesTypedCharacter(std::string_view processToolkit, std::u16string_view character) {
    return !text::reachesBeyondBmp(character) ||
           (processToolkit != "KTextEditor" && processToolkit != "Java");
}

}  // namespace kiv::platform::atspi
