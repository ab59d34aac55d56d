#include "KivMacHelper/platform/atspi/editing_units.h"

#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::atspi {
namespace {

constexpr EditingUnits codePoints{TextUnit::codePoint, TextUnit::codePoint, TextUnit::codePoint};
constexpr EditingUnits backspaceByCodePoint{TextUnit::codePoint, TextUnit::character,
                                            TextUnit::character};
constexpr EditingUnits java = [] {
    EditingUnits units{TextUnit::codePoint, TextUnit::codePoint, TextUnit::character};
    units.leftPassesBeyondBmp = false;
    return units;
}();

// The toolkits of the table by the names they publish; processToolkit() names only those.
bool publishedToolkitOfTheTable(std::string_view name) {
    return name == "GTK" || name == "gtk" || name == "Qt" || name == "Chromium" || name == "Gecko";
}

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
    if (publishedToolkitOfTheTable(publishedToolkit) || !processToolkit.empty()) {
        return {};
    }
    EditingUnits guess;
    guess.known = false;
    return guess;
}

EditingUnits editingUnitsOfFocus(EditingUnits units, FocusedWidget focused, bool terminal) {
    if (!terminal && focused != FocusedWidget::textWidget) {
        units.known = false;
    }
    return units;
}

namespace {

bool straightQuote(std::u16string_view character) {
    return character == u"\"" || character == u"'";
}

}  // namespace

bool takesSpareKeys(std::string_view processToolkit) {
    return processToolkit != "Chromium";
}

bool takesTypedCharacter(std::string_view processToolkit, std::u16string_view character) {
    if (processToolkit == "LibreOffice") {
        return !straightQuote(character);
    }
    return !text::reachesBeyondBmp(character) ||
           (processToolkit != "KTextEditor" && processToolkit != "Java");
}

bool someEditorRefusesTyped(std::u16string_view character) {
    return text::reachesBeyondBmp(character) || straightQuote(character);
}

}  // namespace kiv::platform::atspi
