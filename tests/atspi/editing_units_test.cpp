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
        {{"/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so",
          "/usr/lib/x86_64-linux-gnu/libgtk-3.so.0"},
         "Java"},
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
        {"J2SE-access-bridge", "Java", false, {codePoint, codePoint, character, true, false}},
        {"", "", true, {codePoint, codePoint, codePoint, true}},
        // Nothing known: the common units, marked as a guess.
        {"", "", false, {character, character, character, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editingUnitsFor(c.published, c.process, c.terminal), c.units)
            << c.published << " / " << c.process;
    }
}

// Characters beyond the BMP are dropped by KDE's editor and cut to 16 bits by Java; the rest are
// taken typed everywhere.
TEST(EditingUnits, CharactersBeyondTheBmpAreNotTakenTypedWhereTheProcessCutsOrDropsThem) {
    const std::u16string thumbsUp = u"\U0001F44D";
    for (const char* toolkit : {"KTextEditor", "Java"}) {
        EXPECT_FALSE(takesTypedCharacter(toolkit, thumbsUp)) << toolkit;
        EXPECT_TRUE(takesTypedCharacter(toolkit, u"\u00e9")) << toolkit;
        EXPECT_TRUE(takesTypedCharacter(toolkit, u"\u65e5")) << toolkit;
    }
    for (const char* toolkit : {"GTK", "Qt", "Chromium", "Gecko", ""}) {
        EXPECT_TRUE(takesTypedCharacter(toolkit, thumbsUp)) << toolkit;
    }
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
