// What the editing keys count in the application in front, worked out from the libraries its
// process maps and the toolkit it publishes, without a desktop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KivMacHelper/platform/atspi/editing_units.h"
#include "KivMacHelper/platform/atspi/process_toolkit.h"

namespace kiv::platform::atspi {
namespace {

std::string mapsOf(const std::vector<std::string>& paths) {
    std::string maps;
    for (const std::string& path : paths) {
        maps += "7f0000000000-7f0000001000 r-xp 00000000 fe:01 1234   " + path + "\n";
    }
    return maps;
}

TEST(ProcessToolkit, TheMostSpecificComponentAProcessMapsNamesIt) {
    struct Case {
        std::vector<std::string> paths;
        std::string toolkit;
    };
    const std::vector<Case> cases = {
        {{"/usr/lib/x86_64-linux-gnu/libgtk-3.so.0.2404.32",
          "/usr/lib/libreoffice/program/"
          "libmergedlo.so"},
         "LibreOffice"},
        {{"/usr/lib/x86_64-linux-gnu/libQt5Core.so.5.15.8",
          "/usr/lib/x86_64-linux-gnu/libKF5TextEditor.so.5.103.0"},
         "KTextEditor"},
        {{"/usr/lib/x86_64-linux-gnu/libgtk-3.so.0", "/usr/lib/x86_64-linux-gnu/libgeany.so.0"},
         "Scintilla"},
        {{"/usr/lib/x86_64-linux-gnu/libgtk-3.so.0", "/usr/lib/firefox-esr/libxul.so"}, "Gecko"},
        {{"/usr/lib/x86_64-linux-gnu/libQt6Core.so.6"}, "Qt"},
        {{"/usr/lib/x86_64-linux-gnu/libgtk-4.so.1"}, "GTK"},
        {{"/usr/lib/x86_64-linux-gnu/libXt.so.6", "/usr/lib/x86_64-linux-gnu/libXaw.so.7"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toolkitOfMaps(mapsOf(c.paths)), c.toolkit) << mapsOf(c.paths);
    }
    EXPECT_EQ(processToolkit(0), "");
}

TEST(EditingUnits, TheProcessToolkitDecidesBeforeThePublishedOneAndNeitherIsAGuess) {
    constexpr auto character = TextUnit::character;
    constexpr auto codePoint = TextUnit::codePoint;
    struct Case {
        std::string published, process;
        bool terminal;
        EditingUnits units;
    };
    const std::vector<Case> cases = {
        {"GTK", "GTK", false, {character, character, character, true}},
        {"gtk", "Scintilla", false, {codePoint, codePoint, codePoint, true}},
        {"gtk", "LibreOffice", false, {codePoint, character, character, true}},
        {"Qt", "KTextEditor", false, {codePoint, character, character, true}},
        // A Qt application that publishes nothing still counts as Qt.
        {"", "Qt", false, {codePoint, character, character, true}},
        {"Chromium", "", false, {character, character, character, true}},
        {"", "", true, {codePoint, codePoint, codePoint, true}},
        // Nothing known, or a toolkit the table does not hold: the common units, as a guess.
        {"", "", false, {character, character, character, false}},
        {"J2SE-access-bridge", "", false, {character, character, character, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editingUnitsFor(c.published, c.process, c.terminal), c.units)
            << c.published << " / " << c.process;
    }
}

// The table holds for the toolkits' own text widgets: a drawing area of a GTK application (an
// editor's own view), or a GTK application that publishes nothing, may count however it likes.
// A terminal's line editing counts the same whatever has the focus.
TEST(EditingUnits, OnlyATerminalOrAFocusedTextWidgetKeepsTheTableKnown) {
    constexpr auto character = TextUnit::character;
    constexpr auto codePoint = TextUnit::codePoint;
    const EditingUnits gtk{character, character, character, true};
    const EditingUnits terminal{codePoint, codePoint, codePoint, true};
    struct Case {
        EditingUnits table;
        FocusedWidget focused;
        bool terminal;
        EditingUnits units;
    };
    const std::vector<Case> cases = {
        {gtk, FocusedWidget::textWidget, false, gtk},
        {gtk, FocusedWidget::withoutText, false, {character, character, character, false}},
        {gtk, FocusedWidget::none, false, {character, character, character, false}},
        {terminal, FocusedWidget::none, true, terminal},
        {terminal, FocusedWidget::withoutText, true, terminal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editingUnitsOfFocus(c.table, c.focused, c.terminal), c.units)
            << static_cast<int>(c.focused) << " " << c.terminal;
    }
}

}  // namespace
}  // namespace kiv::platform::atspi
