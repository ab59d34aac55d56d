/*
 * Describes each application under test as a profile (command line, environment, names, traits)
 * and runs one of them on a private desktop for a test. The profile functions return plain values
 * whose {dir} and {pages} placeholders stay unexpanded until a session starts. The constructor
 * then gets accessibility granted, starts the program, waits for its window to be in front and,
 * unless it is a terminal, for a focused text field. After that a test calls prepare to set the
 * start text, acts through the helper or the keyboard, and reads the result with settledText. Text
 * fields are read over accessibility, terminals from the file that `cat` writes, with linesRead_
 * counting the lines already handed out.
 */
#include "tests/x11/support/app_session.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "tests/support/run_helper.h"

#ifndef KIV_TEST_PAGES
#error "KIV_TEST_PAGES must name the folder of the test pages"
#endif
#ifndef KIV_EDITS_ONLY_APP_PATH
#error "KIV_EDITS_ONLY_APP_PATH must name the built edits-only entry"
#endif
#if !defined(KIV_JAVA_PATH) || !defined(KIV_ATK_WRAPPER_JAR) || !defined(KIV_SWING_CLASSES)
#error "KIV_JAVA_PATH, KIV_ATK_WRAPPER_JAR and KIV_SWING_CLASSES must name the Swing app"
#endif

namespace kiv::testing {
namespace {

// Fills the placeholders of one argument: with the directory /tmp/a,
// "--user-data-dir={dir}/chromium" becomes "--user-data-dir=/tmp/a/chromium". Text without a
// placeholder comes back unchanged.
std::string expand(std::string text, const std::string& directory) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{dir}", directory}, {"{pages}", KIV_TEST_PAGES}}) {
        // One argument may hold a placeholder several times, as LibreOffice's shell command does,
        // so the search repeats until none is left. It starts from the beginning each time, so it
        // ends only if the value put in does not contain the placeholder itself.
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// The {dir} entry keeps the browser's user data inside the session's own directory. The list is
// filled during static initialisation, so chromium() must not be called from another file's static
// initialiser.
const std::vector<std::string> chromiumFlags = {"--force-renderer-accessibility",
                                                "--no-sandbox",
                                                "--disable-gpu",
                                                "--disable-quic",
                                                "--no-first-run",
                                                "--no-default-browser-check",
                                                "--disable-background-networking",
                                                "--disable-component-update",
                                                "--disable-sync",
                                                "--password-store=basic",
                                                "--user-data-dir={dir}/chromium",
                                                "--window-size=1000,700"};

// Firefox in a field of the test page: "" for the text area, "subject" for the one-line field,
// "note" for the rich text (contenteditable).
AppProfile firefox(const std::string& field) {
    std::string page = "file://{pages}/text_fields.html";
    // The fragment picks the field: "subject" gives a page address ending in "#subject", while an
    // empty name leaves the address bare.
    if (!field.empty()) {
        page += "#" + field;
    }
    // Profiles are filled by position: label, argv, environment, name, identifier. Several of
    // these are strings, so a swapped pair would still compile.
    AppProfile profile{"firefox",
                       {"firefox-esr", "--new-instance", "--no-remote", "--width", "1000",
                        "--height", "700", page},
                       {"GNOME_ACCESSIBILITY=1", "MOZ_CRASHREPORTER_DISABLE=1"},
                       "firefox-esr",
                       "Navigator"};
    profile.toolkit = "Gecko";
    // Firefox answers a whole new text as written and ignores it.
    profile.writable = false;
    // A line break in the rich text is a new paragraph, which its text shows as an object.
    profile.multiLine = field.empty();
    return profile;
}

// A terminal running `cat`, which writes each line it is given to a file.
AppProfile terminal(const std::string& program, const std::string& name) {
    // The shell creates typed.txt for the redirection before it runs cat, so the file's existence
    // tells the session that the shell inside the terminal has got that far. exec lets cat take
    // the shell's place.
    AppProfile profile{
        program, {program, "-e", "sh", "-c", "exec cat > {dir}/typed.txt"}, {}, name, program};
    profile.kind = Kind::terminal;
    profile.multiLine = false;
    return profile;
}

}  // namespace

AppProfile mousepad() {
    AppProfile profile{"mousepad", {"mousepad"}, {}, "Mousepad", "org.xfce.mousepad"};
    // name() returns this instead of "Mousepad" on mutter; a profile that leaves it empty keeps
    // its X11 name there.
    profile.publishedName = "mousepad";
    return profile;
}
AppProfile gnomeTextEditor() {
    return {"gnome-text-editor",
            {"gnome-text-editor", "--standalone"},
            {},
            "gnome-text-editor",
            "org.gnome.TextEditor"};
}
AppProfile featherpad() {
    return {
        "featherpad", {"featherpad"}, {"QT_ACCESSIBILITY=1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"},
        "FeatherPad", "featherpad",   Kind::textEditor,
        true,         true,           "Qt"};
}
AppProfile chromium() {
    std::vector<std::string> argv = {"chromium"};
    // The page has to stay the last element, because chromiumManyElements() swaps it through
    // argv.back(). The Wayland arguments are appended later, by the session's constructor.
    argv.insert(argv.end(), chromiumFlags.begin(), chromiumFlags.end());
    argv.push_back("file://{pages}/text_fields.html");
    AppProfile profile{"chromium",       argv, {},   "Chromium", "chromium",
                       Kind::textEditor, true, true, "Chromium"};
    profile.waylandArguments = {"--ozone-platform=wayland"};
    return profile;
}
AppProfile chromiumManyElements() {
    AppProfile profile = chromium();
    profile.argv.back() = "file://{pages}/many_elements.html";
    return profile;
}
AppProfile firefoxTextArea() {
    return firefox("");
}
AppProfile firefoxInput() {
    return firefox("subject");
}
AppProfile firefoxRichText() {
    return firefox("note");
}
AppProfile gtk4Entry() {
    AppProfile profile{
        "gtk4-demo", {"gtk4-demo", "--run=entry_undo"}, {}, "gtk4-demo", "org.gtk.Demo4"};
    // Without the id set below, name() would cut "org.gtk.Demo4" down to "Demo4" on a Wayland
    // desktop other than mutter.
    profile.multiLine = false;
    // A demo run on its own has the program's name for its id there.
    profile.waylandAppId = "gtk4-demo";
    return profile;
}
AppProfile gedit() {
    return {"gedit", {"gedit", "--standalone"}, {}, "Gedit", "org.gnome.gedit"};
}
AppProfile geany() {
    return {"geany", {"geany", "--new-instance", "--config={dir}/geany"}, {}, "Geany", "geany"};
}
AppProfile kwrite() {
    AppProfile profile{"kwrite",
                       {"kwrite", "{dir}/note.txt"},
                       {"QT_ACCESSIBILITY=1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"},
                       "kwrite",
                       "org.kde.kwrite"};
    profile.toolkit = "Qt";
    profile.dropsTypedBeyondBmp = true;
    return profile;
}
AppProfile mousepadScaled() {
    AppProfile profile = mousepad();
    // mousepad() returns a fresh value, so the extra variable reaches only this profile and
    // everything else stays the same as in the unscaled one.
    profile.environment.push_back("GDK_SCALE=2");
    return profile;
}
AppProfile featherpadScaled() {
    AppProfile profile = featherpad();
    profile.environment.push_back("QT_SCALE_FACTOR=2");
    return profile;
}
AppProfile kate() {
    // -n asks for an instance of its own. The session waits for a window of the very process it
    // started, so a file handed over to a kate already running would never satisfy it.
    AppProfile profile{"kate",
                       {"kate", "-n", "{dir}/note.txt"},
                       {"QT_ACCESSIBILITY=1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"},
                       "kate",
                       "org.kde.kate"};
    profile.toolkit = "Qt";
    profile.dropsTypedBeyondBmp = true;
    return profile;
}
AppProfile libreofficeWriter() {
    // Its first start makes the user's profile (with the tests' settings) and ends, asking to be
    // started again; the second one keeps the process of the first, so that its window's process
    // is the one started.
    const std::string office =
        "/usr/lib/libreoffice/program/soffice.bin --norestore --nologo "
        "-env:UserInstallation=file://{dir}/lo";
    // The settings must be copied before the first start, which finds them in the new user
    // directory. The semicolon lets the second start follow whatever the first one's exit status
    // is, and exec gives it the shell's process id, the one the session compares with the front
    // window's.
    AppProfile profile{"libreoffice",
                       {"sh", "-c",
                        "mkdir -p {dir}/lo/user && cp {pages}/libreoffice_settings.xcu "
                        "{dir}/lo/user/registrymodifications.xcu && " +
                            office + " --terminate_after_init; exec " + office + " --writer"},
                       {"SAL_USE_VCLPLUGIN=gtk3"},
                       "libreoffice-writer",
                       "libreoffice"};
    profile.multiLine = false;
    return profile;
}
AppProfile xterm() {
    return terminal("xterm", "XTerm");
}
AppProfile editsOnlyEntry() {
    AppProfile profile{
        "edits-only", {KIV_EDITS_ONLY_APP_PATH}, {}, "kiv-edits-only", "kiv-edits-only"};
    profile.multiLine = false;
    // Makes prepare() empty and fill the field by keyboard and paste, even if the field offers an
    // interface for writing.
    profile.writable = false;
    return profile;
}
AppProfile xtermAlone() {
    return xterm();
}
AppProfile lxterminal() {
    return terminal("lxterminal", "Lxterminal");
}
AppProfile gnomeTerminal() {
    // Its windows belong to a server that the command-line client asks over the session bus; with
    // no service file on the private bus the server is started by hand, and the client once the
    // server has taken its name.
    const std::string appId = "org.kiv.TestTerminal";
    AppProfile profile = terminal("gnome-terminal", "Gnome-terminal");
    // The client waits in the background while exec turns the shell into the server, so the
    // process started is the one that owns the windows. The single quotes around the inner command
    // do not protect {dir}: expand() replaces it before any shell sees the text.
    profile.argv = {"sh", "-c",
                    "(gdbus wait --session --timeout 60 " + appId +
                        " && exec gnome-terminal --app-id " + appId +
                        " -- sh -c 'exec cat > {dir}/typed.txt') & "
                        "exec /usr/libexec/gnome-terminal-server --app-id " +
                        appId};
    // The windows come from the server, so the identifier set by terminal(), the client's name,
    // does not fit here.
    profile.identifier = "gnome-terminal-server";
    return profile;
}

// Java: Debian's JDK leaves the ATK bridge off (its accessibility.properties names it only in a
// comment), so the text area is started with the bridge named as its assistive technology.
AppProfile swingTextArea() {
    AppProfile profile{
        "swing",
        {KIV_JAVA_PATH,
         "-Djavax.accessibility.assistive_technologies="
         "org.GNOME.Accessibility.AtkWrapper",
         "-cp", std::string(KIV_ATK_WRAPPER_JAR) + ":" + KIV_SWING_CLASSES, "SwingTextArea"},
        {},
        "SwingTextArea",
        "SwingTextArea"};
    profile.toolkit = "J2SE-access-bridge";
    // On X11 this makes the constructor name the focused window active at every poll while it
    // waits for the window to come to the front.
    profile.focusTakenByMessage = true;
    // The bridge garbles a text written through it (its UTF-8 bytes read as Latin-1).
    profile.writable = false;
    return profile;
}

// Finds a profile by the exact, case-sensitive suite name, so "XTerm" does not match "XTermAlone";
// an unknown name gives nullopt. A new profile needs an entry in the table to be found this way.
std::optional<AppProfile> appProfileNamed(std::string_view suite) {
    // The table holds functions rather than profiles, so only the one that matches is built.
    static const std::vector<std::pair<std::string_view, AppProfile (*)()>> profiles = {
        {"Mousepad", mousepad},
        {"GnomeTextEditor", gnomeTextEditor},
        {"FeatherPad", featherpad},
        {"Chromium", chromium},
        {"ChromiumManyElements", chromiumManyElements},
        {"EditsOnlyEntry", editsOnlyEntry},
        {"XTerm", xterm},
        {"XTermAlone", xtermAlone},
        {"LXTerminal", lxterminal},
        {"GnomeTerminal", gnomeTerminal},
        {"FirefoxTextArea", firefoxTextArea},
        {"FirefoxInput", firefoxInput},
        {"FirefoxRichText", firefoxRichText},
        {"Gtk4Entry", gtk4Entry},
        {"Gedit", gedit},
        {"Geany", geany},
        {"KWrite", kwrite},
        {"LibreOfficeWriter", libreofficeWriter},
        {"SwingTextArea", swingTextArea},
        {"MousepadScaled", mousepadScaled},
        {"FeatherPadScaled", featherpadScaled},
        {"Kate", kate},
    };
    for (const auto& [name, profile] : profiles) {
        if (name == suite) {
            return profile();
        }
    }
    return std::nullopt;
}

// The short form for tests that need no other X clients: it passes on XClients::refused.
AppSession::AppSession(const AppProfile& profile, DesktopKind desktop, std::string helperPath)
    : AppSession(profile, desktop, XClients::refused, std::move(helperPath)) {}

// Returns only once the application can be used, and throws otherwise, with the program's log if
// it had been started. desktop_ has to be built before probe_, which connects to its accessibility
// bus, and both before helper() runs on that desktop.
AppSession::AppSession(const AppProfile& profile, DesktopKind desktop, XClients xClients,
                       std::string helperPath)
    : profile_(profile),
      helperPath_(std::move(helperPath)),
      desktop_(desktop, xClients),
      probe_(desktop_.accessibilityBus()) {
    const ProcessResult granted = helper({"request-accessibility"});
    // The match is literal, including the spaces around the colon, so it depends on how the helper
    // formats its output.
    if (granted.standardOutput.find("\"granted\" : true") == std::string::npos) {
        throw std::runtime_error("accessibility not granted: " + granted.standardError);
    }
    std::vector<std::string> argv;
    // Only the arguments are expanded; the environment is handed over as the profile gives it.
    for (const std::string& argument : profile.argv) {
        argv.push_back(expand(argument, desktop_.directory()));
    }
    if (desktop != DesktopKind::x11) {
        argv.insert(argv.end(), profile.waylandArguments.begin(), profile.waylandArguments.end());
    }
    program_ = desktop_.startProgram(profile.label, argv, profile.environment);
    // The wait also ends when the program exits, so a crash at the start does not use up the whole
    // limit. The comparison after the wait tells the two endings apart.
    const bool front =
        waitFor(
            [this] {
                if (profile_.focusTakenByMessage && desktop_.kind() == DesktopKind::x11) {
                    desktop_.nameFocusedWindowActive();
                }
                return desktop_.activeWindowProcess();
            },
            [this](int pid) { return pid == program_->pid() || !program_->running(); },
            startLimitMs) == program_->pid();
    if (!front) {
        throw std::runtime_error(profile.label + " did not come to the front; its log:\n" +
                                 program_->log());
    }
    // A terminal has no field to look for: field_ is not set here, and prepare() and settledText()
    // branch off for terminals before they would use it.
    if (profile.kind == Kind::terminal) {
        const bool started = waitFor([this] { return std::filesystem::exists(outputPath()); },
                                     [](bool exists) { return exists; }, startLimitMs);
        if (!started) {
            throw std::runtime_error(profile.label + " did not start cat; its log:\n" +
                                     program_->log());
        }
        return;
    }
    // The field the application starts in (a page's text area, not the browser's address
    // bar that may have the focus first).
    field_ = waitFor([this] { return probe_.focused(program_->pid(), true, profile_.multiLine); },
                     [](const auto& found) { return found.has_value(); }, startLimitMs);
    if (!field_) {
        throw std::runtime_error(profile.label + " shows no focused text field; its log:\n" +
                                 program_->log());
    }
    // A browser lays its page out for accessibility a little after it shows the focus.
    waitFor([this] { return probe_.extents(*field_); },
            [](const auto& frame) { return frame && frame->width > 0; }, settleLimitMs);
}

// Gives the name the application is expected to go by on the current desktop: the X11 name, the
// published name on mutter, or elsewhere the last part of the app id. For example "org.kde.kate"
// becomes "kate", and an id without a dot is used whole.
std::string AppSession::name() const {
    if (desktop_.kind() == DesktopKind::x11) {
        return profile_.name;
    }
    if (desktop_.kind() == DesktopKind::mutter) {
        return profile_.publishedName.empty() ? profile_.name : profile_.publishedName;
    }
    const std::string& appId =
        profile_.waylandAppId.empty() ? profile_.identifier : profile_.waylandAppId;
    const auto dot = appId.rfind('.');
    return dot == std::string::npos ? appId : appId.substr(dot + 1);
}

// Turns a frame from accessibility into screen coordinates. Off X11 it is taken as relative to the
// window, so a frame at (8, 40) in a window at (100, 50) ends up at (108, 90). The size stays as
// it is, and without an active window the offset is zero.
ScreenRect AppSession::onScreen(ScreenRect frame) const {
    if (desktop_.kind() != DesktopKind::x11) {
        const auto window = desktop_.activeWindowFrame();
        frame.x += window ? (*window)[0] : 0;
        frame.y += window ? (*window)[1] : 0;
    }
    return frame;
}

ProcessResult AppSession::helper(const Arguments& arguments) const {
    Arguments argv = {helperPath_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return desktop_.run(argv);
}

// Puts the start text in place and returns only when the field shows exactly that text, or throws.
// In a terminal it types the text without ending the line; the Return comes from settledText(), so
// text typed in between joins the same line.
void AppSession::prepare(const std::string& text) {
    if (profile_.kind == Kind::terminal) {
        if (!text.empty()) {
            const ProcessResult typed = helper({"type-text", "--text-base64", base64(text)});
            if (typed.exitStatus != 0) {
                throw std::runtime_error("typing the start text failed: " + typed.standardError);
            }
        }
        return;
    }
    // Both conditions count: a field may offer EditableText and still ignore or garble what is
    // written, which the profile's flag records.
    if (profile_.writable && probe_.hasInterface(*field_, "EditableText")) {
        probe_.setText(*field_, text);
    } else {
        // A field that accessibility cannot write is emptied with the keyboard and given its
        // text by a paste.
        desktop_.pressKeys("Control_L+a");
        desktop_.pressKeys("BackSpace");
        waitFor([this] { return probe_.text(*field_); },
                [](const auto& now) { return now == std::string(); }, settleLimitMs);
        if (!text.empty()) {
            // The result is not looked at here; a paste that fails shows up as a wrong text in the
            // check below.
            helper({"paste-text", "--text-base64", base64(text)});
        }
    }
    const auto now = waitFor([this] { return probe_.text(*field_); },
                             [&text](const auto& shown) { return shown == text; }, settleLimitMs);
    if (now != text) {
        throw std::runtime_error("the field does not take its start text: it holds \"" +
                                 now.value_or("(nothing)") + "\"");
    }
}

// Waits for the expected text and returns what was actually read, so that a test can compare and
// print the difference. In a terminal the wait is for one more line, whatever it says: with
// linesRead_ at 1 it ends at two lines, returns the second and moves linesRead_ to 2. Each call
// therefore presses Return and uses up one line.
std::string AppSession::settledText(const std::string& expected) {
    if (profile_.kind == Kind::terminal) {
        desktop_.pressKeys("Return");
        const auto lines =
            waitFor([this] { return terminalLines(); },
                    [this](const auto& all) { return all.size() > linesRead_; }, settleLimitMs);
        return lines.size() > linesRead_ ? lines[linesRead_++] : "(no line)";
    }
    return waitFor([this] { return probe_.text(*field_); },
                   [&expected](const auto& now) { return now == expected; }, settleLimitMs)
        .value_or("(unreadable)");
}

std::vector<std::string> AppSession::terminalLines() const {
    std::ifstream in(outputPath(), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // A last line still without its line break sets eof and is left out, so "ab\ncd" gives
        // only "ab" and a half-written line is not taken for a whole one. A file that cannot be
        // opened gives no lines.
        if (!in.eof()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Tells whether a text can be typed as keys on this desktop: on mutter and kwin only ASCII counts,
// elsewhere everything does. An empty text passes.
bool AppSession::keyboardTypes(const std::string& text) const {
    return (desktop_.kind() != DesktopKind::mutter && desktop_.kind() != DesktopKind::kwin) ||
           std::all_of(text.begin(), text.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

}  // namespace kiv::testing
