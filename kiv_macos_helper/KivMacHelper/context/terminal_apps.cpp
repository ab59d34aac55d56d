/*
 * Decides whether an application counts as terminal-like by comparing its normalized name and
 * identifier with fixed lists. Some lists are matched whole and one by substring, and the first
 * hit settles the answer. Entries are compared as they stand, so a new one must be written in the
 * form that text::normalizedName yields.
 */
#include "KivMacHelper/context/terminal_apps.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "KivMacHelper/text/names.h"

namespace kiv::context {
namespace {

// Matched whole against the identifier: "com.vscodium" is a hit, while a longer identifier that
// merely starts with it is not.
constexpr std::array<std::string_view, 5> terminalBundleIdentifiers = {
    "com.apple.terminal", "com.googlecode.iterm2", "com.microsoft.vscode", "com.vscodium",
    "com.todesktop.230313mzl4w4u92"};

// Matched whole because several entries are short words that turn up inside unrelated names: as a
// substring, "code" would also take in "xcode".
constexpr std::array<std::string_view, 12> terminalNames = {
    "terminal", "iterm",   "iterm2", "warp",  "ghostty", "alacritty",
    "kitty",    "wezterm", "hyper",  "tabby", "rio",     "code"};

// Matched anywhere in the name, so that a suffix for an edition does not hide the application:
// "visual studio code - insiders" is a hit through its first three words.
constexpr std::array<std::string_view, 5> terminalNameParts = {"visual studio code", "cursor",
                                                               "windsurf", "vscodium", "trae"};

// Terminal emulators of X desktops, by the class or instance of their windows or the application
// id their toolkit publishes; any of them may be an application's name or identifier there.
constexpr std::array<std::string_view, 31> linuxTerminals = {"xterm",
                                                             "uxterm",
                                                             "urxvt",
                                                             "rxvt",
                                                             "gnome-terminal",
                                                             "gnome-terminal-server",
                                                             "konsole",
                                                             "xfce4-terminal",
                                                             "mate-terminal",
                                                             "lxterminal",
                                                             "qterminal",
                                                             "tilix",
                                                             "terminator",
                                                             "kgx",
                                                             "foot",
                                                             "st",
                                                             "st-256color",
                                                             "sakura",
                                                             "guake",
                                                             "tilda",
                                                             "yakuake",
                                                             "terminology",
                                                             "cool-retro-term",
                                                             "deepin-terminal",
                                                             "org.gnome.terminal",
                                                             "org.gnome.console",
                                                             "org.kde.konsole",
                                                             "com.gexperts.tilix",
                                                             "org.wezfurlong.wezterm",
                                                             "io.elementary.terminal",
                                                             "org.codeberg.dnkl.foot"};

bool isOneOf(std::string_view value, const auto& candidates) {
    return std::find(candidates.begin(), candidates.end(), value) != candidates.end();
}

// True as soon as one part occurs anywhere in the value. An empty part would be found in every
// name, so the list must not hold one.
bool containsOneOf(std::string_view value, const auto& parts) {
    return std::any_of(parts.begin(), parts.end(), [value](std::string_view part) {
        return value.find(part) != std::string_view::npos;
    });
}

}  // namespace

bool appUsesTerminalKeyBindings(const std::optional<std::string>& name,
                                const std::optional<std::string>& bundleIdentifier) {
    // An absent identifier or name is normalized as empty text, so either one alone can still
    // produce a match.
    const std::string normalizedIdentifier = text::normalizedName(bundleIdentifier.value_or(""));
    const std::string normalizedName = text::normalizedName(name.value_or(""));
    // The identifier also counts when it merely contains "warp", whereas a name has to equal it.
    // With no identifier, the normalized name "code" is accepted by terminalNames; "xcode" equals
    // no entry and contains none of the name parts, so the answer is false.
    return isOneOf(normalizedIdentifier, terminalBundleIdentifiers) ||
           normalizedIdentifier.find("warp") != std::string::npos ||
           isOneOf(normalizedName, terminalNames) ||
           containsOneOf(normalizedName, terminalNameParts) ||
           isOneOf(normalizedName, linuxTerminals) || isOneOf(normalizedIdentifier, linuxTerminals);
}

}  // namespace kiv::context
