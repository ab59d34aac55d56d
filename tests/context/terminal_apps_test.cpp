#include "KivMacHelper/context/terminal_apps.h"

#include <gtest/gtest.h>

namespace kiv::context {
namespace {

struct TerminalCase {
    std::optional<std::string> name;
    std::optional<std::string> bundleIdentifier;
    bool terminal;
};

TEST(TerminalKeyBindings, RecognisesTerminalsAndCodeEditors) {
    const std::vector<TerminalCase> cases = {
        {std::nullopt, " COM.APPLE.Terminal\n", true},
        {std::nullopt, "com.googlecode.iterm2", true},
        {std::nullopt, "com.todesktop.230313mzl4w4u92", true},
        {std::nullopt, "dev.WARP.Warp-Stable", true},
        {std::nullopt, "com.apple.terminal.helper", false},
        {"Code", std::nullopt, true},
        {" kitty ", std::nullopt, true},
        {"iTerm2", std::nullopt, true},
        {"Xcode", std::nullopt, false},
        {"Terminal Pro", std::nullopt, false},
        {"Microsoft Visual Studio Code Insiders", std::nullopt, true},
        {"Cursor", "com.example.cursor", true},
        {"Procursorial", std::nullopt, true},  // "contains" is a plain substring test
        {"Extraeditor", std::nullopt, true},   // ...so "trae" matches inside a word
        {"Notes", "com.example.notes", false},
        {std::nullopt, std::nullopt, false},
        // X desktops: the window's class as the name, the application id or instance as the
        // identifier.
        {"XTerm", "xterm", true},
        {"Gnome-terminal", "org.gnome.Terminal", true},
        {std::nullopt, "gnome-terminal-server", true},
        {"konsole", std::nullopt, true},
        {"Xfce4-terminal", std::nullopt, true},
        {"Gedit", "org.gnome.gedit", false},
        {"Firefox-esr", "Navigator", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appUsesTerminalKeyBindings(c.name, c.bundleIdentifier), c.terminal)
            << c.name.value_or("(none)") << " / " << c.bundleIdentifier.value_or("(none)");
    }
}

}  // namespace
}  // namespace kiv::context
