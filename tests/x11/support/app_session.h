#pragma once
// The applications people type into (GTK 3 and 4, Qt 5, KDE's editor, Chromium, Firefox,
// LibreOffice Writer, geany, Java's Swing, two terminals), each started on a private desktop of
// its own with the field it starts in found and read back through AT-SPI, or for a terminal from
// the file that `cat` in it writes. The end-to-end tests and the applications' bench share them.

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"
#include "tests/x11/support/atspi_probe.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {

using Arguments = std::vector<std::string>;

// Safety nets, not measurements: an application under a loaded machine may take long to start.
constexpr int startLimitMs = 90000;
constexpr int settleLimitMs = 10000;

// Calls `probe` until `done` holds for what it returns or `limitMs` pass; the last value.
template <typename Probe, typename Done>
auto waitFor(Probe probe, Done done, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    auto value = probe();
    while (!done(value) && std::chrono::steady_clock::now() < deadline) {
        ::poll(nullptr, 0, 20);
        value = probe();
    }
    return value;
}

enum class Kind { textEditor, terminal };

struct AppProfile {
    std::string label;
    // "{dir}" stands for the desktop's folder, "{pages}" for the test pages' folder.
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    std::string name;        // the application's name as the helper reports it on X11
    std::string identifier;  // and its identifier (its application id on Wayland)
    Kind kind = Kind::textEditor;
    bool multiLine = true;
    // Whether the field takes a whole new text through accessibility, which the checks use to
    // put it into a known state; else the keyboard and a paste do.
    bool writable = true;
    // The toolkit the application publishes on the accessibility bus.
    std::string toolkit = "GTK";
    // Whether it drops characters beyond the Basic Multilingual Plane that come typed (KDE's
    // editor): the helper must then refuse to type them, leaving the field as it was.
    bool dropsTypedBeyondBmp = false;
    // Its application id on Wayland, when not `identifier`.
    std::string waylandAppId = {};
    // The name it publishes on the accessibility bus, which names it on GNOME, when not `name`.
    std::string publishedName = {};
    // Whether its windows take the focus only when asked by message (WM_TAKE_FOCUS, as Java's
    // do): the test's window manager then names no window active, and the test names it.
    bool focusTakenByMessage = false;
    // What it is started with besides on a Wayland desktop (Chromium's Ozone platform).
    std::vector<std::string> waylandArguments = {};
};

AppProfile mousepad();
AppProfile gnomeTextEditor();
AppProfile featherpad();
// Chromium in the test page's text area, and in a page with a thousand controls ahead of it.
AppProfile chromium();
AppProfile chromiumManyElements();
// Firefox in the test page's text area, its one-line field and its rich text (contenteditable).
AppProfile firefoxTextArea();
AppProfile firefoxInput();
AppProfile firefoxRichText();
// GTK 4's one-line entry, in the toolkit's own demo.
AppProfile gtk4Entry();
AppProfile gedit();
AppProfile geany();
AppProfile kwrite();
AppProfile libreofficeWriter();
// Mousepad with GDK_SCALE=2 and FeatherPad with QT_SCALE_FACTOR=2, whose toolkits then report
// extents in units of two pixels; KDE's editor in its full editor, beside its icon border and
// line numbers.
AppProfile mousepadScaled();
AppProfile featherpadScaled();
AppProfile kate();
AppProfile xterm();
// Our GTK 3 entry that takes accessibility's edits but ignores a whole new text.
AppProfile editsOnlyEntry();
// Its own xterm, which the test ends.
AppProfile xtermAlone();
AppProfile lxterminal();
AppProfile gnomeTerminal();
// A Swing text area (tests/x11/apps/SwingTextArea.java), through Debian's ATK bridge.
AppProfile swingTextArea();

// The profile the tests' suite of that name runs in ("Mousepad", "ChromiumManyElements"), or
// nothing.
std::optional<AppProfile> appProfileNamed(std::string_view suite);

// One application on its own desktop, and the field the checks type into.
class AppSession {
public:
    // Throws std::runtime_error when the desktop, the application or its field does not come up,
    // or the helper at `helperPath` is not granted accessibility.
    AppSession(const AppProfile& profile, DesktopKind desktop, std::string helperPath);
    // On a desktop that runs X clients as `xClients` says (private_desktop.h).
    AppSession(const AppProfile& profile, DesktopKind desktop, XClients xClients,
               std::string helperPath);

    const AppProfile& profile() const { return profile_; }
    // The application's name as the helper reports it on this desktop: on Wayland the last part
    // of its application id.
    std::string name() const;
    // `frame` as AT-SPI reports it, on the screen: on Wayland toolkits measure it from their
    // window, which lies where the compositor shows the window in front.
    ScreenRect onScreen(ScreenRect frame) const;
    PrivateDesktop& desktop() { return desktop_; }
    AtspiProbe& probe() { return probe_; }
    PrivateDesktop::Program& program() { return *program_; }
    const std::optional<AccessibleRef>& field() const { return field_; }
    std::string outputPath() const { return desktop_.directory() + "/typed.txt"; }

    ProcessResult helper(const Arguments& arguments) const;

    // The field holds `text` with the caret at its end. A terminal starts a fresh line and types
    // the text there with the helper.
    void prepare(const std::string& text);

    // What the field holds once it shows `expected`, or still something else after a while. A
    // terminal's line is ended with Return, and `cat` writes it to the file.
    std::string settledText(const std::string& expected);

    // Whether the desktop's keyboard has keys for every character of `text`: GNOME's and KDE's
    // compositors type only what their keymap ("us" here) carries.
    bool keyboardTypes(const std::string& text) const;

private:
    std::vector<std::string> terminalLines() const;

    AppProfile profile_;
    std::string helperPath_;
    PrivateDesktop desktop_;
    AtspiProbe probe_;
    std::unique_ptr<PrivateDesktop::Program> program_;
    std::optional<AccessibleRef> field_;
    std::size_t linesRead_ = 0;
};

}  // namespace kiv::testing
