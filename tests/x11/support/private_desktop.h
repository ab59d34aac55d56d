#pragma once
// A private desktop for tests, X11 or Wayland: a virtual X server with a window manager, or a
// headless sway (a wlroots compositor) with a keyboard held on its seat; its own D-Bus session
// bus and the accessibility bus; and our GTK test application driven over a pipe.

#include <array>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"
#include "tests/wayland/support/sway_tree.h"

namespace kiv::testing {

namespace detail {
class DesktopChild;
class LineChannel;
// The last `limit` bytes of the file at `path` (a piece's log), for a message.
std::string fileTail(const std::string& path, std::size_t limit = 3000);
// Finds `program` on the PATH of `environment` unless it already names a file.
std::string findProgram(const std::string& program, const std::vector<std::string>& environment);
}  // namespace detail

enum class DesktopKind {
    x11,     // Xvfb and matchbox-window-manager
    sway,    // sway, headless, without Xwayland; as user nobody under root, which it refuses
    mutter,  // GNOME's compositor, headless, without Xwayland; as user nobody under root
    kwin,    // KDE's KWin, virtual, without Xwayland; the whole desktop as user nobody under root
};

// Whether a sway or KWin desktop runs X clients as well: through Xwayland, which sway starts when
// the first one connects and KWin at its own start (so only the desktops that ask wait for it).
enum class XClients { refused, xwayland };

// One output of a Wayland test desktop: its top left corner in the layout and its size, in
// logical pixels, and its scale.
struct TestOutput {
    int x = 0;
    int y = 0;
    int width = 1280;
    int height = 800;
    int scale = 1;
};

// What the test app reports about one of its widgets; offsets count code points.
struct WidgetState {
    std::string text;
    int caret = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool operator==(const WidgetState&) const = default;
};
std::ostream& operator<<(std::ostream& out, const WidgetState& state);

// Brings the desktop up in the constructor and takes it down, process group by process group and
// in reverse order, in the destructor. Makes this process a child subreaper, so that helpers the
// desktop's programs start themselves are reaped as well instead of lingering.
class PrivateDesktop {
public:
    // Throws std::runtime_error naming the piece that did not come up, with the end of its log.
    // With `networkClients` the X server also takes clients over TCP (from this machine: its
    // host list admits no other), whose process it cannot know; a sway desktop has no X server.
    explicit PrivateDesktop(bool networkClients = false);
    explicit PrivateDesktop(DesktopKind kind, bool networkClients = false);
    // KWin with the keyboard layout `layout` ("de"): the keymap it gives its clients and plays
    // fake input through.
    PrivateDesktop(DesktopKind kind, std::string layout);
    // Sway or KWin with `xClients`; X11 ignores it, and mutter refuses X clients.
    PrivateDesktop(DesktopKind kind, XClients xClients);
    // Sway or KWin with these outputs, in this order (sway's HEADLESS-1, HEADLESS-2, ...). KWin's
    // virtual outputs are all of one size and scale, side by side from 0,0: any other layout is
    // refused with std::invalid_argument.
    PrivateDesktop(DesktopKind kind, std::vector<TestOutput> outputs);
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;
    ~PrivateDesktop();

    DesktopKind kind() const { return kind_; }
    // X11, and sway or KWin with X clients: the display, ":5", and the same over TCP.
    const std::string& display() const { return display_; }
    std::string networkDisplay() const { return "127.0.0.1" + display_; }
    // Wayland: the compositor's socket, an absolute path (WAYLAND_DISPLAY takes one), and sway's
    // IPC socket (SWAYSOCK).
    const std::string& waylandDisplay() const { return waylandDisplay_; }
    const std::string& swaySocket() const { return swaySocket_; }
    const std::string& sessionBus() const { return sessionBus_; }              // D-Bus address
    const std::string& accessibilityBus() const { return accessibilityBus_; }  // AT-SPI bus
    std::chrono::milliseconds startupTime() const { return startupTime_; }
    // "NAME=value" entries for programs on this desktop: its display (DISPLAY on X11;
    // WAYLAND_DISPLAY and SWAYSOCK on Wayland, and DISPLAY only where the compositor runs X
    // clients), the toolkits' backend for it (native on Wayland), its buses, a private
    // XDG_RUNTIME_DIR, a UTF-8 locale, and PATH, HOME and the sanitizer options of this process;
    // nothing else of the outer session (no outer bus, display or accessibility settings).
    std::vector<std::string> environment() const;
    // The process groups of everything started so far (each piece leads its own group).
    std::vector<int> processGroups() const;

    // A running test app. Destroy it before its desktop, or the desktop stops it first.
    class App {
    public:
        App(const App&) = delete;
        App& operator=(const App&) = delete;
        ~App();

        // Sends one command line and returns the answer line (without the line feed). Throws
        // std::runtime_error when no answer comes within `timeoutMs`, a safety net rather than a
        // measurement; the channel is unusable after that.
        std::string command(const std::string& line, int timeoutMs = 10000);
        int pid() const;

        // Conveniences over command(): "focus <widget>", "set", "get [<widget>]".
        void focus(const std::string& widget);
        void setText(std::string_view text, int caret);
        WidgetState state(const std::string& widget = {});
        // What the app wrote on standard error so far.
        std::string log() const;

    private:
        friend class PrivateDesktop;
        App(std::shared_ptr<detail::DesktopChild> child, int channel, std::string logPath);

        std::shared_ptr<detail::DesktopChild> child_;
        std::string logPath_;
        std::unique_ptr<detail::LineChannel> channel_;
    };

    // Starts the test app with `extraArgs` (e.g. {"--class", "xterm"}) and waits until its window
    // is shown and focused.
    std::unique_ptr<App> startApp(const std::vector<std::string>& extraArgs = {});

    // Presses the keys of `combination` (keysym names joined by '+', e.g. "Control_L+Shift_L+v")
    // in order and releases them in reverse, as if typed (through XTEST on X11, through the
    // seat's virtual keyboard on Wayland), and waits until the server has handled them. The app
    // has seen them once its "sync" command answers. Throws std::runtime_error for a name that
    // no key gives.
    void pressKeys(const std::string& combination) const;
    // Sway: takes the seat's keyboard away, as on a session whose only keyboards are virtual
    // ones; pressKeys cannot be used after it. Returns once the compositor lists no keyboard
    // (mutter: once the remote desktop session that held it has ended).
    void takeSeatKeyboardAway();

    // Runs a program on this desktop (found on PATH when the name has no slash), standard input
    // closed, and collects its output and exit status (killed when silent for 10 s).
    ProcessResult run(const std::vector<std::string>& argv) const;
    // The same, going on while the test does (to be stopped part way, say).
    std::unique_ptr<RunningProcess> start(const std::vector<std::string>& argv) const;

    // A program of the system started on this desktop in its own process group, stopped with the
    // desktop at the latest.
    class Program {
    public:
        Program(const Program&) = delete;
        Program& operator=(const Program&) = delete;
        ~Program();

        int pid() const;
        // False once the program has exited (it is then reaped).
        bool running() const;
        // What it wrote on standard output and error so far.
        std::string log() const;

    private:
        friend class PrivateDesktop;
        Program(std::shared_ptr<detail::DesktopChild> child, std::string logPath);
        std::shared_ptr<detail::DesktopChild> child_;
        std::string logPath_;
    };

    // Starts `argv` (found on PATH when the name has no slash) with this desktop's environment,
    // in which HOME is a fresh folder of its own (no settings, sessions or caches of an earlier
    // run), plus `extraEnvironment` ("NAME=value", in place of the desktop's entry of the same
    // name). Returns at once.
    std::unique_ptr<Program> startProgram(const std::string& label,
                                          const std::vector<std::string>& argv,
                                          const std::vector<std::string>& extraEnvironment = {});

    // A folder for the test's files, removed with the desktop.
    const std::string& directory() const { return directory_; }

    // What the display server itself says of the window in front: X11's _NET_ACTIVE_WINDOW and
    // its _NET_WM_PID, or sway's focused view in its tree. Mutter tells no client: there the
    // application whose window is active on the accessibility bus, and no frame.
    // The process that owns the active window, or -1.
    int activeWindowProcess() const;
    // The active window's place on the screen (x, y, width, height), or nothing.
    std::optional<std::array<int, 4>> activeWindowFrame() const;
    // On X11, names the window that holds the input focus active (_NET_ACTIVE_WINDOW), as window
    // managers other than the test's do for a window that takes the focus by WM_TAKE_FOCUS.
    void nameFocusedWindowActive() const;

private:
    PrivateDesktop(DesktopKind kind, bool networkClients, std::string layout,
                   XClients xClients = XClients::refused,
                   std::vector<TestOutput> outputs = {TestOutput{}});

    std::shared_ptr<detail::DesktopChild> launch(const std::string& label,
                                                 const std::vector<std::string>& argv,
                                                 int passedFd = -1);
    std::shared_ptr<detail::DesktopChild> launch(const std::string& label,
                                                 const std::vector<std::string>& argv,
                                                 const std::vector<std::string>& environment,
                                                 int input, int output, int passedFd);
    // Launches a piece that writes one line on descriptor 3 once it is up, and returns the line.
    std::string launchForLine(const std::string& label, const std::vector<std::string>& argv,
                              const std::string& what);
    void startXServer(bool networkClients);
    void startWindowManager();
    void startSway();
    void startSeatKeyboard();
    void startSessionBus();
    // Mutter: a session bus that both mutter (nobody) and the tests (root) may use, and mutter
    // itself (tests/wayland/support/mutter_session.cpp).
    void startSharedSessionBus();
    void startMutter();
    // Runs `dropKeyboard` (which ends the keyboard's program), then waits for its session to end.
    void takeRemoteKeyboardAway(const std::function<void()>& dropKeyboard);
    // KWin's desktop (tests/wayland/support/kwin_session.cpp): its user's folders and desktop
    // entries, the session bus, KWin, the accessibility bus and the test keyboard, in that order.
    void startKwinDesktop();
    void startKwin();
    void startKwinSeat();
    // On KWin's desktop every program runs as the compositor's user, as in a real session:
    // KWin trusts only executables it can see (/proc/<pid>/exe), which it cannot for root's.
    std::vector<std::string> asDesktopUser(std::vector<std::string> argv) const;
    void handToDesktopUser(const std::string& path) const;
    // KWin's own word on the active window: its process and frame.
    struct KwinFront {
        int pid = -1;
        std::array<int, 4> frame{};
    };
    std::optional<KwinFront> kwinFront() const;
    void startAccessibilityBus();
    std::optional<SwayView> focusedView() const;
    void stopAll();

    DesktopKind kind_;
    std::string layout_;  // empty: the compositor's default
    XClients xClients_;
    std::vector<TestOutput> outputs_;
    std::string directory_;        // private runtime directory and logs, removed at the end
    std::string swayDirectory_;    // sway's own runtime directory, nobody's under root
    std::string mutterDirectory_;  // the same for mutter
    std::string display_;
    std::string waylandDisplay_;
    std::string swaySocket_;
    std::unique_ptr<detail::LineChannel> keyboard_;
    std::string sessionBus_;
    std::string accessibilityBus_;
    std::chrono::milliseconds startupTime_{0};
    int appCount_ = 0;
    // Desktop pieces in start order, then the apps, which may already be gone.
    std::vector<std::shared_ptr<detail::DesktopChild>> pieces_;
    std::vector<std::weak_ptr<detail::DesktopChild>> apps_;
    std::vector<int> groups_;
};

}  // namespace kiv::testing
