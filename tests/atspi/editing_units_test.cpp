// What the editing keys count in the application in front, worked out from the libraries its
// process maps and the toolkit it publishes, without a desktop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KivMacHelper/platform/atspi/editing_units.h"
#include "KivMacHelper/platform/atspi/key_profiles.h"
#include "KivMacHelper/platform/atspi/process_toolkit.h"

namespace kiv::platform::atspi {
namespace {

// Builds text in the layout of a Linux process maps file, one line per path. Only the path differs
// between lines, and an empty list gives an empty string.
std::string mapsOf(const std::vector<std::string>& paths) {
    std::string maps;
    for (const std::string& path : paths) {
        maps += "7f0000000000-7f0000001000 r-xp 00000000 fe:01 1234   " + path + "\n";
    }
    return maps;
}

// Java's text components: Left over a character beyond the BMP goes one character too far.
EditingUnits javaUnits() {
    EditingUnits units{TextUnit::codePoint, TextUnit::codePoint, TextUnit::character};
    units.leftPassesBeyondBmp = false;
    return units;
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
        {{"/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so",
          "/usr/lib/x86_64-linux-gnu/libgtk-3.so.0"},
         "Java"},
        {{"/usr/lib/x86_64-linux-gnu/libQt6Core.so.6"}, "Qt"},
        {{"/usr/lib/x86_64-linux-gnu/libgtk-4.so.1"}, "GTK"},
        {{"/usr/bin/emacs-gtk", "/usr/lib/x86_64-linux-gnu/libgtk-3.so.0.2406.32",
          "/usr/libexec/emacs/28.2/x86_64-linux-gnu/emacs.pdmp"},
         "Emacs"},
        {{"/usr/bin/vim.gtk3", "/usr/lib/x86_64-linux-gnu/libgtk-3.so.0"}, "Vim"},
        // Emacs's client and the terminal vim are no editor window.
        {{"/usr/bin/emacsclient"}, ""},
        {{"/usr/bin/vim.basic"}, ""},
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
        {"J2SE-access-bridge", "Java", false, javaUnits()},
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

TEST(KeyProfiles, AnEditorsOwnKeysComeBeforeItsToolkitsAndTerminalsKeepTheirChord) {
    constexpr auto character = TextUnit::character;
    constexpr auto codePoint = TextUnit::codePoint;
    struct Case {
        std::string published, process;
        bool terminal;
        PasteChord paste;
        bool keysAreCommands;
        EditingUnits units;
    };
    const std::vector<Case> cases = {
        {"GTK", "GTK", false, PasteChord::controlV, false, {}},
        {"Qt",
         "KTextEditor",
         false,
         PasteChord::controlV,
         false,
         {codePoint, character, character, true}},
        {"", "GTK", true, PasteChord::controlShiftV, false, {codePoint, codePoint, codePoint}},
        // Emacs publishes GTK's name and may be named like a terminal: its own keys win.
        {"GTK",
         "Emacs",
         false,
         PasteChord::shiftInsert,
         false,
         {codePoint, codePoint, character, true, false}},
        {"",
         "Emacs",
         true,
         PasteChord::shiftInsert,
         false,
         {codePoint, codePoint, character, true, false}},
        {"GTK", "Vim", false, PasteChord::controlV, true, {character, character, character, false}},
        {"Java", "Java", false, PasteChord::controlV, false, javaUnits()},
        {"", "", false, PasteChord::controlV, false, {character, character, character, false}},
    };
    for (const Case& c : cases) {
        const KeyProfile profile = keyProfileFor(c.published, c.process, c.terminal);
        EXPECT_EQ(profile.paste, c.paste) << c.published << "/" << c.process;
        EXPECT_EQ(profile.keysAreCommands, c.keysAreCommands) << c.published << "/" << c.process;
        EXPECT_EQ(profile.units, c.units) << c.published << "/" << c.process;
    }
    EXPECT_FALSE(keyProfileFor("", "", true).shiftArrowsSelect);
}

// What an application would change or drop when it comes typed goes another way: KDE's editor
// drops what lies beyond the BMP, Java cuts it to 16 bits, LibreOffice's AutoCorrect curls straight
// quotes.
TEST(TakesTypedCharacter, EditorsThatDropOrRewriteATypedCharacterAreToldApart) {
    struct Case {
        std::string process;
        std::u16string character;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"KTextEditor", u"\U0001F44D", false},
        {"KTextEditor", u"\u00e9", true},
        {"KTextEditor", u"\"", true},
        {"Java", u"\U0001F44D", false},
        {"Java", u"\u00e9", true},
        {"Java", u"\u65e5", true},
        {"LibreOffice", u"\"", false},
        {"LibreOffice", u"'", false},
        {"LibreOffice", u"\u201C", true},
        {"LibreOffice", u"\U0001F44D", true},
        {"LibreOffice", u"a", true},
        {"GTK", u"\"", true},
        {"", u"\U0001F44D", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(takesTypedCharacter(c.process, c.character), c.taken)
            << c.process << " / U+" << std::hex << static_cast<int>(c.character[0]);
        // What some editor refuses is what makes the application in front worth asking.
        if (!c.taken) {
            EXPECT_TRUE(someEditorRefusesTyped(c.character));
        }
    }
    EXPECT_FALSE(someEditorRefusesTyped(u"a"));
}

// Chromium on Wayland loses what a virtual keyboard types on its remapped spare keys.
TEST(EditingUnits, OnlyChromiumTakesNothingFromSpareKeys) {
    EXPECT_FALSE(takesSpareKeys("Chromium"));
    for (const char* toolkit : {"GTK", "Qt", "KTextEditor", "Java", "Gecko", ""}) {
        EXPECT_TRUE(takesSpareKeys(toolkit)) << toolkit;
    }
}

}  // namespace
}  // namespace kiv::platform::atspi
