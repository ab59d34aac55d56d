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
        // Nothing known: the common units, marked as a guess.
        {"", "", false, {character, character, character, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editingUnitsFor(c.published, c.process, c.terminal), c.units)
            << c.published << " / " << c.process;
    }
}

// What an application would change or drop when it comes typed goes another way: KDE's editor
// drops what lies beyond the BMP, LibreOffice's AutoCorrect curls straight quotes.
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

}  // namespace
}  // namespace kiv::platform::atspi
