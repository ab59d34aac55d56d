/*
 * Builds a throwaway desktop (X11, sway, KWin or Mutter) out of child processes and lets tests
 * start programs on it, press keys and ask which window is in front. The constructor starts the
 * pieces in order of need, and environment() hands each new program the addresses gathered so far,
 * so moving a start call changes what later programs can see. Programs launched here run as
 * DesktopChild objects, each leading its own process group; the desktop owns its pieces and holds
 * the apps of the tests only weakly. The test app and the seat keyboard are spoken to over a
 * LineChannel, one line each way. stopAll() takes everything down in reverse, from the destructor
 * and also when the constructor fails.
 */
#include "tests/x11/support/private_desktop.h"

#include "KivMacHelper/platform/host/file_descriptor.h"
#include "KivMacHelper/text/base64.h"
#include "tests/x11/support/atspi_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

// Xlib last: its macros (None, Status, Bool, ...) must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#ifndef KIV_TEST_APP_PATH
#error "KIV_TEST_APP_PATH must name the built test app"
#endif
#ifndef KIV_SEAT_KEYBOARD_PATH
#error "KIV_SEAT_KEYBOARD_PATH must name the built seat keyboard"
#endif
#ifndef KIV_X_ACCESS_PATH
#error "KIV_X_ACCESS_PATH must name the built X access tool"
#endif
#ifndef KIV_MUTTER_KEYBOARD_PATH
#error "KIV_MUTTER_KEYBOARD_PATH must name the built remote desktop keyboard"
#endif

namespace kiv::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartLimitMs = 15000;  // for one piece of the desktop to come up
constexpr int kTermGraceMs = 2000;    // between SIGTERM and SIGKILL when stopping
constexpr uid_t kNobody = 65534;      // user and group nobody, whom sway runs as

using FileDescriptor = platform::host::FileDescriptor;

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

// Both ends are close-on-exec, so a child started meanwhile does not inherit them by accident;
// DesktopChild hands an end over on purpose as descriptor 3.
Pipe openPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    Pipe pipe;
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
    return pipe;
}

// Never negative, because poll() takes a negative timeout as "wait forever". A deadline 1.9 ms
// away gives 1, one that passed 5 ms ago gives 0.
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// What readLine() came back with: closed covers end of input and read errors alike, and timedOut
// also stands for a poll() that failed for a reason other than a signal.
enum class LineStatus { line, closed, timedOut };

// Reads from `fd` into `buffer` until it holds a line feed; the line (without it) is taken out of
// the buffer into `line`.
LineStatus readLine(int fd, std::string& buffer, std::string& line, int timeoutMs) {
    // The limit is fixed once for the whole line, so signals and input that arrives in small bits
    // do not stretch it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is searched before the descriptor is touched, since an earlier read may have
        // brought more than one line. With "ok\nrea" in it, the caller gets "ok" at once and "rea"
        // stays for the next call.
        const std::size_t end = buffer.find('\n');
        if (end != std::string::npos) {
            line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return LineStatus::line;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return LineStatus::timedOut;
        }
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A last line without its line feed is not handed out: it stays in the buffer, and `line`
        // keeps its old value.
        if (n <= 0) {
            return LineStatus::closed;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// The "=" belongs to the prefix, so that PATH does not match an entry like PATHS=x. The first
// match wins, and a missing name gives the same empty string as a variable set to nothing.
std::string lookup(const std::vector<std::string>& environment, const std::string& name) {
    const std::string prefix = name + "=";
    for (const auto& entry : environment) {
        if (entry.starts_with(prefix)) {
            return entry.substr(prefix.size());
        }
    }
    return {};
}

// Takes the first candidate that may be executed, so the order is the order of preference. The
// list must not be empty: the error message names its first entry.
std::string firstExisting(const std::vector<std::string>& candidates) {
    for (const auto& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("private desktop: none of " + candidates.front() +
                             " (and its usual other places) exists");
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A property that is absent still gives the status Success, with type None and a count of 0, so
// the type and the count have to be checked too. Xlib allocates the data, and XFree must release
// it on every path; the owner skips a null pointer.
bool hasWindowManager(Display* display, Atom check) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data);
    const std::unique_ptr<unsigned char, decltype(&XFree)> owned(data, XFree);
    return status == Success && type == XA_WINDOW && count == 1;
}

// EWMH window managers announce themselves with _NET_SUPPORTING_WM_CHECK on the root window.
bool waitForWindowManager(const std::string& displayName, int timeoutMs) {
    // The time limit starts before the display is opened, so connecting counts against it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(displayName.c_str()));
    if (!display) {
        return false;
    }
    const Atom check = XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", False);
    // Changes of root properties now make the connection readable, which ends the poll below early
    // instead of leaving the loop to look at fixed intervals.
    XSelectInput(display.get(), DefaultRootWindow(display.get()), PropertyChangeMask);
    for (;;) {
        if (hasWindowManager(display.get(), check)) {
            return true;
        }
        // XPending reads what has arrived into Xlib's own queue. Without emptying that queue, it
        // would grow with each pass; the events' content does not matter, as the property itself
        // is asked for again.
        while (XPending(display.get()) > 0) {
            XEvent event;
            XNextEvent(display.get(), &event);
        }
        pollfd p{ConnectionNumber(display.get()), POLLIN, 0};
        // The remaining time is tested by itself first, so a steady stream of property changes
        // cannot keep the loop going past the deadline.
        if (remainingMs(deadline) == 0 || ::poll(&p, 1, remainingMs(deadline)) == 0) {
            // One last look decides, since the window manager may have announced itself after the
            // check at the top of the loop.
            return hasWindowManager(display.get(), check);
        }
    }
}

// Splits on single spaces, keeping empty fields.
std::vector<std::string> fields(const std::string& line) {
    // A line of n spaces gives n + 1 fields. App::state() relies on the empty ones: an empty text
    // is sent as an empty first field, so " 0 0 0" still splits into four.
    std::vector<std::string> result;
    std::size_t from = 0;
    for (;;) {
        const std::size_t space = line.find(' ', from);
        // At the last field `space` is npos and the length becomes huge; substr cuts it to what is
        // left of the line.
        result.push_back(line.substr(from, space - from));
        if (space == std::string::npos) {
            return result;
        }
        from = space + 1;
    }
}

}  // namespace

// The quotes make leading, trailing and lone blanks visible when a test prints the state it got.
std::ostream& operator<<(std::ostream& out, const WidgetState& state) {
    return out << '"' << state.text << "\" caret " << state.caret << " selection "
               << state.selectionStart << ".." << state.selectionEnd;
}

namespace detail {

// Reads the whole file and keeps the last `limit` bytes; a cut text is marked with "..." in front,
// so 25 bytes with a limit of 10 come back as 13. A file that cannot be opened gives an empty
// string, which lets error messages call this without a check.
std::string fileTail(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    if (text.size() > limit) {
        text = "..." + text.substr(text.size() - limit);
    }
    return text;
}

// The search uses the PATH of the environment passed in, not of the test process, because
// DesktopChild starts programs with execve, which does no search of its own. A name with a slash
// is returned as it is, without a check that it exists.
std::string findProgram(const std::string& program, const std::vector<std::string>& environment) {
    if (program.find('/') != std::string::npos) {
        return program;
    }
    std::stringstream path(lookup(environment, "PATH"));
    std::string directory;
    while (std::getline(path, directory, ':')) {
        // An empty entry in PATH stands for the current directory, as it does in a shell.
        const std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("private desktop: " + program + " not found on PATH");
}

// One program in its own process group. Stopping it stops the whole group: SIGTERM, a grace
// period, SIGKILL, then every member that is (or became, as a subreaper) our child is reaped.
class DesktopChild {
public:
    // The descriptors are only borrowed: the child gets copies, and the caller still has to close
    // its own.
    struct Wiring {
        int input = -1;   // standard input; /dev/null when -1
        int output = -1;  // standard output; the log when -1
        int passed = -1;  // handed over as descriptor 3
        std::string logPath;
    };

    DesktopChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const Wiring& wiring) {
        // Everything the child needs is prepared before fork; the child only rewires and execs.
        std::vector<char*> args;
        // execve wants pointers to non-const characters but does not write through them. The
        // pointers refer to the caller's strings, which stay alive until the constructor returns.
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        std::vector<char*> variables;
        for (const auto& v : environment) {
            variables.push_back(const_cast<char*>(v.c_str()));
        }
        variables.push_back(nullptr);
        // Opened for appending, so standard output and standard error can share the file without
        // overwriting each other, and a second program with the same label adds to the log of the
        // first.
        const FileDescriptor log(
            ::open(wiring.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
        const FileDescriptor devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (log.get() < 0 || devNull.get() < 0) {
            throw std::runtime_error("private desktop: cannot open " + wiring.logPath);
        }
        // The test process may have other threads, whose locks would stay held in the child. That
        // is why the branch below makes plain system calls and allocates nothing.
        const pid_t pid = ::fork();
        if (pid < 0) {
            throw std::runtime_error("fork failed");
        }
        if (pid == 0) {
            ::setpgid(0, 0);
            // A program that crashes leaves no core file behind; its children inherit the limit.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::dup2(wiring.input >= 0 ? wiring.input : devNull.get(), STDIN_FILENO);
            ::dup2(wiring.output >= 0 ? wiring.output : log.get(), STDOUT_FILENO);
            ::dup2(log.get(), STDERR_FILENO);
            // dup2 clears close-on-exec on the copy it makes, but does nothing when source and
            // target are the same. A descriptor that already is number 3 therefore needs the flag
            // cleared by hand, or it would be gone after execve.
            if (wiring.passed == 3) {
                ::fcntl(3, F_SETFD, 0);
            } else if (wiring.passed >= 0) {
                ::dup2(wiring.passed, 3);
            }
            ::execve(args[0], args.data(), variables.data());
            ::_exit(127);
        }
        // Also from here, so that stopping the group works even before the child ran.
        ::setpgid(pid, pid);
        // The pid is also the id of the process group, which is why stop() can signal -pid_ to
        // reach the program and what it started.
        pid_ = pid;
    }
    // A copy would stop and reap the same group a second time, so children are shared through
    // shared_ptr instead.
    DesktopChild(const DesktopChild&) = delete;
    DesktopChild& operator=(const DesktopChild&) = delete;
    ~DesktopChild() { stop(); }

    int pid() const { return pid_; }

    // Asking has an effect: a program found dead is reaped on the spot. exited_ records that, so
    // stop() does not wait again for a leader that is already gone.
    bool running() {
        if (!stopped_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            exited_ = true;
        }
        return !stopped_ && !exited_;
    }

    // May be called repeatedly, and is: by the App or Program that owns the child, by stopAll()
    // and by the destructor. Only the first call acts. It blocks until the group's members that
    // are our children have ended.
    void stop() {
        if (stopped_) {
            return;
        }
        stopped_ = true;
        ::kill(-pid_, SIGTERM);
        // The wait ends as soon as the leader has exited. Members of the group that outlive it get
        // no further grace before SIGKILL.
        waitForLeader(kTermGraceMs);
        ::kill(-pid_, SIGKILL);
        // The leader first: once it is reaped, its own children have been handed to us.
        while (!exited_ && ::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        // Each successful pass reaps one member of the group, whichever ends next. waitpid fails
        // with ECHILD once none is left, and that ends the loop. Orphaned grandchildren show up
        // here because the desktop's constructor made this process a subreaper.
        for (;;) {
            if (::waitpid(-pid_, nullptr, 0) < 0 && errno != EINTR) {
                break;
            }
        }
    }

private:
    // A pidfd becomes readable when its process exits, which gives a wait with a time limit that
    // waitpid lacks. It does not reap the process; stop() does that afterwards. If no pidfd can be
    // had, for instance because the leader was reaped before, there is no grace period.
    void waitForLeader(int timeoutMs) const {
        const FileDescriptor handle(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
        if (handle.get() < 0) {
            return;
        }
        pollfd p{handle.get(), POLLIN, 0};
        while (::poll(&p, 1, timeoutMs) < 0 && errno == EINTR) {
        }
    }

    int pid_ = -1;
    // Set at the very start of stop(), after which running() answers false without asking the
    // system.
    bool stopped_ = false;
    bool exited_ = false;  // reaped already
};

// A line-based command channel to a desktop program: one line out, one answer line back.
class LineChannel {
public:
    // Takes over `fd` and closes it in the destructor. It has to be a socket, because command()
    // uses send. `log` is called only when an error message is put together, so it gives the log
    // as of the failure.
    LineChannel(int fd, std::string what, std::function<std::string()> log)
        : fd_(fd), what_(std::move(what)), log_(std::move(log)) {}
    LineChannel(const LineChannel&) = delete;
    LineChannel& operator=(const LineChannel&) = delete;
    // For a program that reads its commands from this socket, closing it is the end of input,
    // which is how the test app and the seat keyboard are told to finish.
    ~LineChannel() { ::close(fd_); }

    // Throws std::runtime_error when no line comes within `timeoutMs`, a safety net rather than
    // a measurement; the channel is unusable after that.
    std::string readLine(int timeoutMs) {
        if (broken_) {
            throw std::runtime_error(what_ + ": its channel failed before");
        }
        std::string line;
        // The qualified name picks the free function, which the member of the same name hides.
        // Bytes that follow the line stay in pending_ for the next call.
        switch (kiv::testing::readLine(fd_, pending_, line, timeoutMs)) {
            case LineStatus::line:
                return line;
            case LineStatus::closed:
                broken_ = true;
                throw std::runtime_error(what_ + ": it closed its output; its log:\n" + log_());
            case LineStatus::timedOut:
                break;
        }
        // An answer that comes too late would otherwise be taken for the answer to the next
        // command, and every later one would be off by one. So one timeout ends the use of the
        // channel.
        broken_ = true;
        throw std::runtime_error(what_ + ": no answer within " + std::to_string(timeoutMs) +
                                 " ms; its log:\n" + log_());
    }

    // `line` must not contain a line feed, since the other side would see two commands and the
    // answers would no longer match. Content that may hold one has to be encoded first, as
    // App::setText() does.
    std::string command(const std::string& line, int timeoutMs) {
        if (broken_) {
            throw std::runtime_error(what_ + ": its channel failed before");
        }
        const std::string message = line + "\n";
        std::size_t sent = 0;
        // A stream socket may take only part of the message, so the rest is sent until nothing is
        // left.
        while (sent < message.size()) {
            const ssize_t n =
                ::send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // MSG_NOSIGNAL turns writing to a program that has gone into an error here; without it
            // SIGPIPE would end the whole test process.
            if (n <= 0) {
                broken_ = true;
                throw std::runtime_error(what_ + ": cannot send '" + line + "'; its log:\n" +
                                         log_());
            }
            sent += static_cast<std::size_t>(n);
        }
        return readLine(timeoutMs);
    }

private:
    int fd_;
    std::string what_;
    std::function<std::string()> log_;
    // Input received but not yet handed out: the start of a line, or whole lines that came
    // together with an earlier one.
    std::string pending_;
    bool broken_ = false;
};

}  // namespace detail

using detail::fileTail;
using detail::findProgram;

// This and the next four constructors only fill in defaults; the work is done in the one that
// takes all five arguments.
PrivateDesktop::PrivateDesktop(bool networkClients)
    : PrivateDesktop(DesktopKind::x11, networkClients) {}

PrivateDesktop::PrivateDesktop(DesktopKind kind, std::string layout)
    : PrivateDesktop(kind, false, std::move(layout)) {}

PrivateDesktop::PrivateDesktop(DesktopKind kind, bool networkClients)
    : PrivateDesktop(kind, networkClients, std::string()) {}

PrivateDesktop::PrivateDesktop(DesktopKind kind, XClients xClients)
    : PrivateDesktop(kind, false, std::string(), xClients) {}

PrivateDesktop::PrivateDesktop(DesktopKind kind, std::vector<TestOutput> outputs)
    : PrivateDesktop(kind, false, std::string(), XClients::refused, std::move(outputs)) {}

PrivateDesktop::PrivateDesktop(DesktopKind kind, bool networkClients, std::string layout,
                               XClients xClients, std::vector<TestOutput> outputs)
    : kind_(kind), layout_(std::move(layout)), xClients_(xClients), outputs_(std::move(outputs)) {
    const Clock::time_point started = Clock::now();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // mkdtemp replaces the X's in place, so the path must be a string of our own that can be
    // written to. The directory is open to its owner alone and will hold the logs, the sockets and
    // the programs' homes.
    std::string pattern = (std::filesystem::temp_directory_path() / "kiv-desktop-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("private desktop: cannot create a temporary directory");
    }
    directory_ = pattern;
    // The destructor does not run for an object whose constructor threw, so the pieces already
    // started and the directory have to be cleaned up in the handler below.
    try {
        if (kind_ == DesktopKind::x11) {
            startXServer(networkClients);
        } else if (kind_ == DesktopKind::sway) {
            startSway();
        } else if (kind_ == DesktopKind::kwin) {
            // Its session bus comes before KWin.
            startKwinDesktop();
        }
        // KWin's start has set sessionBus_ already; starting a second bus would split the programs
        // over two. X11 and sway arrive with it empty and get their bus now.
        if (kind_ == DesktopKind::mutter) {
            startSharedSessionBus();
        } else if (sessionBus_.empty()) {
            startSessionBus();
        }
        // Needs the session bus, where it registers, and on sway or KWin with X clients also the X
        // display, on which its address is written.
        startAccessibilityBus();
        if (kind_ == DesktopKind::mutter) {
            startMutter();
        }
        // Every Wayland desktop gets a keyboard helper, because pressKeys() sends its combinations
        // there. On X11 the keys go straight through the XTEST extension, and a window manager is
        // needed instead.
        if (kind_ == DesktopKind::x11) {
            startWindowManager();
        } else {
            startSeatKeyboard();
        }
    } catch (...) {
        stopAll();
        throw;
    }
    startupTime_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
}

// For programs that report being ready by writing one line to descriptor 3, such as a display
// number or a bus address. Returns that line without its line feed.
std::string PrivateDesktop::launchForLine(const std::string& label,
                                          const std::vector<std::string>& argv,
                                          const std::string& what) {
    Pipe ready = openPipe();
    launch(label, argv, ready.write.get());
    // Our copy of the write end has to go before reading. As long as it is open, a program that
    // dies would not cause an end of input, and the failure would show only after the full time
    // limit.
    ready.write.reset();
    std::string buffer;
    std::string line;
    // An empty line counts as a failure too, since callers use the text as an address or a number.
    if (readLine(ready.read.get(), buffer, line, kStartLimitMs) != LineStatus::line ||
        line.empty()) {
        throw std::runtime_error("private desktop: " + what + " did not start:\n" +
                                 fileTail(directory_ + "/" + label + ".log"));
    }
    return line;
}

void PrivateDesktop::startXServer(bool networkClients) {
    // Appended, not joined with +: GCC 12's -O3 sees an overlap there that is not.
    display_ = ":";
    // With -displayfd the server picks a free display number and reports it: "5" makes display_
    // ":5", and desktops running side by side do not collide. -noreset keeps the server from
    // resetting when its last client leaves, which happens between the short connections made
    // here.
    display_ +=
        launchForLine("Xvfb",
                      {findProgram("Xvfb", environment()), "-displayfd", "3", "-screen", "0",
                       "1280x800x24", networkClients ? "-listen" : "-nolisten", "tcp", "-noreset"},
                      "Xvfb");
}

void PrivateDesktop::startWindowManager() {
    launch("matchbox-window-manager",
           {findProgram("matchbox-window-manager", environment()), "-use_titlebar", "no"});
    // That the process runs is not enough: windows mapped before it manages the screen would not
    // be made active by it. Its announcement on the root window is the sign to go on.
    if (!waitForWindowManager(display_, kStartLimitMs)) {
        throw std::runtime_error("private desktop: the window manager did not start:\n" +
                                 fileTail(directory_ + "/matchbox-window-manager.log"));
    }
}

void PrivateDesktop::startSway() {
    // sway refuses to run as root, so under root it runs as nobody, in a runtime directory of
    // nobody's own; root, which the tests run as, reaches its sockets all the same. Any other
    // user runs it as themselves.
    const bool asNobody = ::geteuid() == 0;
    // A directory apart from directory_, which mkdtemp made accessible to the tests' own user
    // only, so that nobody could not enter it.
    std::string pattern = (std::filesystem::temp_directory_path() / "kiv-sway-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("private desktop: cannot create sway's directory");
    }
    swayDirectory_ = pattern;
    const std::string config = swayDirectory_ + "/config";
    const bool xwayland = xClients_ == XClients::xwayland;
    // Sway names the X display in the environment of what it starts: a script it runs writes it
    // down, once it has let the tests' user's clients onto the display, which Xwayland keeps to
    // its own user.
    const std::string displayFile = swayDirectory_ + "/x-display";
    const std::string tellDisplay = swayDirectory_ + "/tell-x-display";
    if (xwayland) {
        std::ofstream out(tellDisplay);
        // The access tool is given a user name, not a number; an id without an entry in the user
        // database falls back to "root".
        const passwd* user = ::getpwuid(::getuid());
        // The name is written to a ".part" file and then moved. A rename within one directory is
        // atomic, so the loop that waits below sees either no file or the whole name, never half
        // of it.
        out << "#!/bin/sh\n" KIV_X_ACCESS_PATH " " << (user != nullptr ? user->pw_name : "root")
            << " && echo \"$DISPLAY\" > " << displayFile << ".part && mv " << displayFile
            << ".part " << displayFile << "\n";
        // The flush brings write errors to light before the script is used. It must be executable
        // for other users as well, as sway may run it as nobody.
        if (!out.flush() || ::chmod(tellDisplay.c_str(), 0755) != 0) {
            throw std::runtime_error("private desktop: cannot write " + tellDisplay);
        }
    }
    {
        std::ofstream out(config);
        // By default one output the size of the X11 desktop's screen; no bar, no borders, no X
        // server unless asked for; focus moves only when asked, and a window that asks for it
        // gets it. A mode is in the output's own pixels.
        for (std::size_t index = 0; index < outputs_.size(); ++index) {
            // Size and position are given in logical units, and sway wants the mode in pixels:
            // 1280 by 800 at scale 2 is written as 2560x1600, while the position goes in unscaled.
            // The names count from 1, and as many outputs are asked for by WLR_HEADLESS_OUTPUTS.
            const TestOutput& output = outputs_[index];
            out << "output HEADLESS-" << index + 1 << " resolution " << output.width * output.scale
                << "x" << output.height * output.scale << " position " << output.x << " "
                << output.y << " scale " << output.scale << "\n";
        }
        out << (xwayland ? "xwayland enable\nexec " + tellDisplay + "\n"
                         : std::string("xwayland disable\n"))
            << "default_border none\n"
               "default_floating_border none\n"
               "focus_follows_mouse no\n"
               "focus_on_window_activation focus\n";
        // Errors of the stream would otherwise go unnoticed, and sway would start with a cut
        // configuration.
        if (!out.flush()) {
            throw std::runtime_error("private desktop: cannot write " + config);
        }
    }
    // Only the directory changes hands, so that sway can make its sockets there. The configuration
    // still belongs to root and has to be readable by others.
    if (asNobody && (::chown(swayDirectory_.c_str(), kNobody, kNobody) != 0 ||
                     ::chmod(config.c_str(), 0644) != 0)) {
        throw std::runtime_error("private desktop: cannot hand " + swayDirectory_ +
                                 " to user nobody");
    }
    const std::string uid = std::to_string(kNobody);
    // Used for finding programs only. Sway itself gets the short list below, with its own
    // directory as home and runtime directory.
    const std::vector<std::string> env = environment();
    std::vector<std::string> argv = {findProgram("sway", env), "--config", config};
    if (asNobody) {
        // setpriv replaces itself with sway after changing the user, so the pid stays the same and
        // stopping the group still reaches sway as its leader.
        argv.insert(argv.begin(), {findProgram("setpriv", env), "--reuid=" + uid, "--regid=" + uid,
                                   "--clear-groups"});
    }
    // A headless output left to draw the cursor as a plane of its own never places it where
    // pointer devices move it, and clients then get no pointer events: the cursor is drawn in
    // software, as a headless desktop for remote use runs it.
    launch("sway", argv,
           {"PATH=" + lookup(env, "PATH"), "HOME=" + swayDirectory_,
            "XDG_RUNTIME_DIR=" + swayDirectory_, "WLR_BACKENDS=headless",
            "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs_.size()), "WLR_LIBINPUT_NO_DEVICES=1",
            "WLR_RENDERER=pixman", "WLR_NO_HARDWARE_CURSORS=1"},
           -1, -1, -1);
    // Up once both its sockets are there: the display's, "wayland-N", and the IPC one,
    // "sway-ipc.<uid>.<pid>.sock"; and the X display's name where it runs X clients.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kStartLimitMs);
    // Sway gives no signal of being ready on a descriptor, so its directory is looked at every 5
    // ms until all the expected names are known.
    while (waylandDisplay_.empty() || swaySocket_.empty() || (xwayland && display_.empty())) {
        // The last piece is sway, launched just above. Checking that it still runs reports an
        // early death at once instead of after the time limit.
        if (!pieces_.back()->running() || remainingMs(deadline) == 0) {
            // With both sockets there, only the X display's name can be lacking, so the message
            // blames Xwayland.
            const bool swayUp = !waylandDisplay_.empty() && !swaySocket_.empty();
            throw std::runtime_error(std::string("private desktop: ") +
                                     (swayUp ? "sway's Xwayland" : "sway") + " did not start:\n" +
                                     fileTail(directory_ + "/sway.log"));
        }
        ::usleep(5000);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(swayDirectory_, error)) {
            const std::string name = entry.path().filename().string();
            // Beside the socket lies a lock file, such as "wayland-1.lock", which starts with the
            // same prefix and must not be taken for the display.
            if (!entry.is_socket()) {
                continue;
            }
            if (name.starts_with("wayland-")) {
                // The full path is kept, because clients have another XDG_RUNTIME_DIR than sway
                // and would look for a bare name in the wrong directory.
                waylandDisplay_ = entry.path().string();
            } else if (name.starts_with("sway-ipc.")) {
                swaySocket_ = entry.path().string();
            }
        }
        // As long as the script has not run, the file is missing, display_ stays empty and the
        // loop goes round again.
        if (xwayland && display_.empty()) {
            std::ifstream in(displayFile);
            std::getline(in, display_);
        }
    }
}

// Starts the helper that fits the desktop and uses one socket as both its input and its output. It
// gets the whole environment(), which by then names the display and the buses.
void PrivateDesktop::startSeatKeyboard() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw std::runtime_error("socketpair failed");
    }
    FileDescriptor ours(ends[0]);
    const FileDescriptor theirs(ends[1]);
    launch("seat-keyboard",
           {kind_ == DesktopKind::mutter ? KIV_MUTTER_KEYBOARD_PATH
            : kind_ == DesktopKind::kwin ? KIV_KWIN_SEAT_PATH
                                         : KIV_SEAT_KEYBOARD_PATH},
           environment(), theirs.get(), theirs.get(), -1);
    // The lambda keeps its own copy of the path, so it does not depend on the desktop object.
    const std::string logPath = directory_ + "/seat-keyboard.log";
    keyboard_ = std::make_unique<detail::LineChannel>(ours.release(), "seat keyboard",
                                                      [logPath] { return fileTail(logPath); });
    // Waiting for "ready" here means pressKeys() can be used as soon as the desktop is
    // constructed.
    const std::string first = keyboard_->readLine(kStartLimitMs);
    if (first != "ready") {
        throw std::runtime_error("private desktop: the seat keyboard did not start: '" + first +
                                 "'\n" + fileTail(logPath));
    }
}

// Leaves keyboard_ empty. On a Wayland desktop pressKeys() and kwinFront() go through it, so they
// must not be called afterwards.
void PrivateDesktop::takeSeatKeyboardAway() {
    if (kind_ == DesktopKind::mutter) {
        takeRemoteKeyboardAway([this] { keyboard_.reset(); });
        return;
    }
    // End of input takes the keyboard off the seat.
    keyboard_.reset();
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartLimitMs);
    // Closing the channel only asks the helper to end; the device goes a little later. The list of
    // inputs is read again every 20 ms until no keyboard is in it.
    while (run({"swaymsg", "-t", "get_inputs"}).standardOutput.find("\"keyboard\"") !=
           std::string::npos) {
        if (Clock::now() > deadline) {
            throw std::runtime_error("private desktop: the seat keyboard stays on the seat");
        }
        ::poll(nullptr, 0, 20);
    }
}

// With --nofork the daemon stays the process that was launched, so stopping its group stops it.
// Its socket is made inside directory_ and disappears along with it.
void PrivateDesktop::startSessionBus() {
    sessionBus_ =
        launchForLine("dbus-daemon",
                      {findProgram("dbus-daemon", environment()), "--session", "--nofork",
                       "--nopidfile", "--address=unix:dir=" + directory_, "--print-address=3"},
                      "the D-Bus session bus");
}

void PrivateDesktop::startAccessibilityBus() {
    // The launcher is no command for users and is not on PATH; distributions keep it in different
    // places.
    launch("at-spi-bus-launcher", {firstExisting({"/usr/libexec/at-spi-bus-launcher",
                                                  "/usr/lib/at-spi2-core/at-spi-bus-launcher",
                                                  "/usr/lib/at-spi2/at-spi-bus-launcher"}),
                                   "--launch-immediately"});
    const auto fail = [this](const std::string& what, const ProcessResult& result) {
        throw std::runtime_error("private desktop: the accessibility bus " + what + ": " +
                                 result.standardError + "\n" +
                                 fileTail(directory_ + "/at-spi-bus-launcher.log"));
    };
    // The launcher runs before its name is on the bus, and the calls below would fail until then.
    // gdbus counts in seconds: 15000 ms become 15.
    const ProcessResult waited = run({"gdbus", "wait", "--session", "--timeout",
                                      std::to_string(kStartLimitMs / 1000), "org.a11y.Bus"});
    if (waited.exitStatus != 0) {
        fail("did not register", waited);
    }
    // Toolkits and clients that ask whether accessibility is on must hear yes.
    const ProcessResult enabled =
        run({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
             "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
             "IsEnabled", "<true>"});
    if (enabled.exitStatus != 0) {
        fail("cannot be enabled", enabled);
    }
    const ProcessResult address =
        run({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
             "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"});
    // gdbus prints the reply as a tuple, with the address in single quotes. For "('ab',)" the
    // quotes are at 1 and 4, and the two characters from 2 on are taken. No quotes, a single quote
    // or nothing between them counts as no address.
    const std::size_t open = address.standardOutput.find('\'');
    const std::size_t close = address.standardOutput.rfind('\'');
    if (address.exitStatus != 0 || open == std::string::npos || close <= open + 1) {
        fail("has no address", address);
    }
    accessibilityBus_ = address.standardOutput.substr(open + 1, close - open - 1);
    // The bus's launcher names the bus on the X server's root only where no Wayland display is
    // set. Qt on xcb then asks the session bus alone, and on these desktops never registered
    // with the accessibility registry (its log: "Error in contacting registry ... Not connected
    // to D-Bus server"): the X server names it, as on an X11 session.
    if (kind_ != DesktopKind::x11 && !display_.empty()) {
        // The type and format are spelled out ("8s", a string of bytes) because xprop has no
        // built-in format for this property.
        const ProcessResult told = run(
            {"xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", accessibilityBus_});
        if (told.exitStatus != 0) {
            fail("cannot be named on the X server", told);
        }
    }
}

PrivateDesktop::~PrivateDesktop() {
    stopAll();
}

// The apps go first, while their display and buses still answer, then the pieces from the newest
// to the oldest, so that servers outlive their clients. Safe to reach with only part of the
// desktop started, as the constructor's handler does.
void PrivateDesktop::stopAll() {
    for (auto it = apps_.rbegin(); it != apps_.rend(); ++it) {
        // An entry that can no longer be locked belongs to an App or Program that was destroyed
        // and has stopped its child already.
        if (const auto app = it->lock()) {
            app->stop();
        }
    }
    // End of input takes the keyboard off the seat by itself; stopping covers the rest.
    keyboard_.reset();
    for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it) {
        (*it)->stop();
    }
    // Removed only after the programs have ended, since they keep logs and sockets there. Errors
    // are ignored because this also runs in the destructor, which must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
    if (!swayDirectory_.empty()) {
        std::filesystem::remove_all(swayDirectory_, ignored);
    }
    if (!mutterDirectory_.empty()) {
        std::filesystem::remove_all(mutterDirectory_, ignored);
    }
}

// Put together anew on each call from what is known at that moment. A program keeps the variables
// it was started with: one launched before the session bus was up has no address for it.
std::vector<std::string> PrivateDesktop::environment() const {
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + directory_, "LANG=C.UTF-8",
                                    "LC_ALL=C.UTF-8",
                                    // Keeps settings in memory: no dconf service on our bus.
                                    "GSETTINGS_BACKEND=memory"};
    // Parts not yet started are left out rather than set to an empty value, so programs see them
    // as not there.
    if (kind_ == DesktopKind::x11) {
        env.push_back("GDK_BACKEND=x11");
        if (!display_.empty()) {
            env.push_back("DISPLAY=" + display_);
        }
    } else {
        // Natively on Wayland: an X server, where there is one, is for the X clients alone.
        env.insert(env.end(), {"GDK_BACKEND=wayland", "QT_QPA_PLATFORM=wayland"});
        if (!display_.empty()) {
            env.push_back("DISPLAY=" + display_);
        }
        if (!waylandDisplay_.empty()) {
            env.push_back("WAYLAND_DISPLAY=" + waylandDisplay_);
        }
        if (!swaySocket_.empty()) {
            env.push_back("SWAYSOCK=" + swaySocket_);
        }
    }
    if (!sessionBus_.empty()) {
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + sessionBus_);
    }
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin"));
    // Of the caller's own variables only these and PATH are passed on. Others, such as the DISPLAY
    // or session bus of the desktop the tests were started from, are left out, so programs cannot
    // end up there.
    for (const char* name :
         {"HOME", "USER", "LOGNAME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    return env;
}

// Stopping a program does not take its group off this list, so a test can check afterwards that
// nothing of it is left.
std::vector<int> PrivateDesktop::processGroups() const {
    return groups_;
}

std::shared_ptr<detail::DesktopChild> PrivateDesktop::launch(const std::string& label,
                                                             const std::vector<std::string>& argv,
                                                             int passedFd) {
    return launch(label, argv, environment(), -1, -1, passedFd);
}

// `label` names the log file in directory_, which the start functions read again for their error
// messages. The first word of `argv` must be a path already.
std::shared_ptr<detail::DesktopChild> PrivateDesktop::launch(
    const std::string& label, const std::vector<std::string>& argv,
    const std::vector<std::string>& environment, int input, int output, int passedFd) {
    detail::DesktopChild::Wiring wiring;
    wiring.input = input;
    wiring.output = output;
    wiring.passed = passedFd;
    wiring.logPath = directory_ + "/" + label + ".log";
    auto child = std::make_shared<detail::DesktopChild>(asDesktopUser(argv), environment, wiring);
    // The desktop keeps the child alive until it is itself destroyed, so callers may drop the
    // returned pointer.
    pieces_.push_back(child);
    groups_.push_back(child->pid());
    return child;
}

std::unique_ptr<PrivateDesktop::App> PrivateDesktop::startApp(
    const std::vector<std::string>& extraArgs) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw std::runtime_error("socketpair failed");
    }
    FileDescriptor ours(ends[0]);
    const FileDescriptor theirs(ends[1]);
    std::vector<std::string> argv = {KIV_TEST_APP_PATH};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    detail::DesktopChild::Wiring wiring;
    wiring.input = theirs.get();
    wiring.output = theirs.get();
    // The count goes up with each app, so the first writes to app-1.log and several apps on one
    // desktop keep their logs apart.
    wiring.logPath = directory_ + "/app-" + std::to_string(++appCount_) + ".log";
    auto child = std::make_shared<detail::DesktopChild>(asDesktopUser(argv), environment(), wiring);
    // Held weakly: the App decides how long the child lives, and stopAll() only needs to reach
    // those still there. Both lists must be filled before `child` is moved away below.
    apps_.push_back(child);
    groups_.push_back(child->pid());
    std::unique_ptr<App> app(new App(std::move(child), ours.release(), wiring.logPath));
    // If the app fails to report, the exception destroys `app`, whose destructor stops the
    // process.
    const std::string first = app->channel_->readLine(kStartLimitMs);
    if (first != "ready") {
        throw std::runtime_error("test app: expected 'ready', got '" + first + "'; its log:\n" +
                                 app->log());
    }
    return app;
}

void PrivateDesktop::pressKeys(const std::string& combination) const {
    if (kind_ != DesktopKind::x11) {
        const std::string answer = keyboard_->command("press " + combination, 10000);
        if (answer != "ok") {
            throw std::runtime_error("private desktop: cannot press '" + combination +
                                     "': " + answer);
        }
        return;
    }
    const std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(display_.c_str()));
    if (!connection) {
        throw std::runtime_error("private desktop: cannot open display " + display_);
    }
    // All names are turned into codes before the first key goes down. An unknown name thus throws
    // without leaving a modifier pressed for whatever follows.
    std::vector<unsigned> codes;
    std::stringstream names(combination);
    std::string name;
    while (std::getline(names, name, '+')) {
        const KeySym symbol = XStringToKeysym(name.c_str());
        // 0 is no valid key code and so marks both a name X does not know and a symbol without a
        // key in the current layout. Only the key is looked up, not the level on it: a capital
        // letter needs Shift named in the combination.
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(connection.get(), symbol);
        if (code == 0) {
            throw std::runtime_error("private desktop: no key for '" + name + "' in '" +
                                     combination + "'");
        }
        codes.push_back(code);
    }
    // Pressed in the order given and released in reverse, as fingers do it: "Control_L+a" gives
    // Control_L down, a down, a up, Control_L up.
    for (const unsigned code : codes) {
        XTestFakeKeyEvent(connection.get(), code, True, CurrentTime);
    }
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        XTestFakeKeyEvent(connection.get(), *it, False, CurrentTime);
    }
    // Waits until the server has processed the events, before the connection that sent them is
    // closed.
    XSync(connection.get(), False);
}

// The program is looked up on the desktop's PATH before asDesktopUser() gets the command line. An
// empty `argv` throws std::out_of_range.
ProcessResult PrivateDesktop::run(const std::vector<std::string>& argv) const {
    const std::vector<std::string> env = environment();
    std::vector<std::string> resolved = argv;
    resolved.at(0) = findProgram(argv.at(0), env);
    return runProcess(asDesktopUser(resolved), env);
}

// Resolves the program as run() does, but returns it while it runs. It is not entered in apps_ or
// pieces_, so stopAll() does not stop it; that is up to the owner of the result.
std::unique_ptr<RunningProcess> PrivateDesktop::start(const std::vector<std::string>& argv) const {
    const std::vector<std::string> env = environment();
    std::vector<std::string> resolved = argv;
    resolved.at(0) = findProgram(argv.at(0), env);
    return std::make_unique<RunningProcess>(asDesktopUser(resolved), env);
}

std::unique_ptr<PrivateDesktop::Program> PrivateDesktop::startProgram(
    const std::string& label, const std::vector<std::string>& argv,
    const std::vector<std::string>& extraEnvironment) {
    // Each label has its own home, so settings one program writes do not change how another
    // behaves. Using a label twice on one desktop shares both the home and the log.
    const std::string home = directory_ + "/home-" + label;
    std::filesystem::create_directories(home);
    handToDesktopUser(home);
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (const std::string& entry : environment()) {
        // An entry that the caller overrides is dropped, not just followed by the new one: with a
        // name listed twice, getenv commonly finds the first. An extra "GDK_BACKEND=x11" therefore
        // removes "GDK_BACKEND=wayland".
        const bool replaced =
            std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                        [&](const std::string& extra) { return nameOf(extra) == nameOf(entry); });
        if (!entry.starts_with("HOME=") && !replaced) {
            env.push_back(entry);
        }
    }
    env.push_back("HOME=" + home);
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<std::string> resolved = argv;
    // Looked up in the finished environment, so a PATH among the extra variables counts for
    // finding the program itself.
    resolved.at(0) = findProgram(argv.at(0), env);
    detail::DesktopChild::Wiring wiring;
    wiring.logPath = directory_ + "/" + label + ".log";
    auto child = std::make_shared<detail::DesktopChild>(asDesktopUser(resolved), env, wiring);
    apps_.push_back(child);
    groups_.push_back(child->pid());
    return std::unique_ptr<Program>(new Program(std::move(child), wiring.logPath));
}

std::optional<SwayView> PrivateDesktop::focusedView() const {
    // swaymsg finds the right sway through SWAYSOCK, which environment() sets.
    const ProcessResult tree = run({"swaymsg", "--raw", "--type", "get_tree"});
    // Like an X server that cannot be reached: no active window.
    return tree.exitStatus == 0 ? focusedSwayView(tree.standardOutput) : std::nullopt;
}

// The helper answers with five numbers, the process and then the frame: "812 0 0 640 480" gives
// pid 812 and the frame 0, 0, 640, 480. An answer that does not start with five numbers means
// there is no window in front.
std::optional<PrivateDesktop::KwinFront> PrivateDesktop::kwinFront() const {
    std::istringstream answer(keyboard_->command("front", 10000));
    KwinFront front;
    if (!(answer >> front.pid >> front.frame[0] >> front.frame[1] >> front.frame[2] >>
          front.frame[3])) {
        return std::nullopt;
    }
    return front;
}

// Each kind of desktop has its own source for this, and -1 stands for no answer from any of them,
// be it no active window or a display that cannot be opened.
int PrivateDesktop::activeWindowProcess() const {
    if (kind_ == DesktopKind::mutter) {
        return AtspiProbe(accessibilityBus_).activeWindowProcess();
    }
    if (kind_ == DesktopKind::kwin) {
        const auto front = kwinFront();
        return front ? front->pid : -1;
    }
    if (kind_ == DesktopKind::sway) {
        const std::optional<SwayView> view = focusedView();
        return view ? view->pid : -1;
    }
    const std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(display_.c_str()));
    if (!connection) {
        return -1;
    }
    Display* display = connection.get();
    // One CARDINAL or WINDOW property of `window`, or nothing.
    const auto single = [display](Window window, const char* name, Atom type) -> long {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int status =
            XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False,
                               type, &actualType, &format, &count, &after, &data);
        const std::unique_ptr<unsigned char, decltype(&XFree)> owned(data, XFree);
        // Also catches a property that is missing or of another type, for which the count is 0.
        if (status != Success || count != 1 || format != 32) {
            return -1;
        }
        // Xlib hands out 32-bit properties as an array of long, even where long has 64 bits, so
        // reading them as int would be wrong in general.
        return *reinterpret_cast<const long*>(data);
    };
    const long active = single(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // Above 0 rules out both the -1 of a missing property and 0, which is None: no window is
    // active. A window that does not name its process gives -1 through the inner call.
    return active > 0
               ? static_cast<int>(single(static_cast<Window>(active), "_NET_WM_PID", XA_CARDINAL))
               : -1;
}

// The X11 branch returns x, y, width and height, with the position measured from the root window.
// Mutter gives no frame, so callers have to cope with an empty result.
std::optional<std::array<int, 4>> PrivateDesktop::activeWindowFrame() const {
    if (kind_ == DesktopKind::mutter) {
        return std::nullopt;
    }
    if (kind_ == DesktopKind::kwin) {
        const auto front = kwinFront();
        return front ? std::optional(front->frame) : std::nullopt;
    }
    if (kind_ == DesktopKind::sway) {
        const std::optional<SwayView> view = focusedView();
        return view ? std::optional(view->frame) : std::nullopt;
    }
    const std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(display_.c_str()));
    if (!connection) {
        return std::nullopt;
    }
    Display* display = connection.get();
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(
        display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0,
        1, False, XA_WINDOW, &actualType, &format, &count, &after, &data);
    const std::unique_ptr<unsigned char, decltype(&XFree)> owned(data, XFree);
    if (status != Success || count != 1 || format != 32) {
        return std::nullopt;
    }
    const auto window = static_cast<Window>(*reinterpret_cast<const long*>(data));
    XWindowAttributes attributes{};
    Window child = None;
    int x = 0;
    int y = 0;
    // The attributes hold a position relative to the parent, which need not be the root when a
    // window manager puts windows into frames. Only the size is taken from them; the position
    // comes from translating the window's corner 0, 0 to the root.
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) ==
            0) {
        return std::nullopt;
    }
    return std::array<int, 4>{x, y, attributes.width, attributes.height};
}

// Writes the property a window manager normally keeps, going by where the input focus really is,
// so that activeWindowProcess() and activeWindowFrame() find that window. It gives up silently
// when there is nothing to name.
void PrivateDesktop::nameFocusedWindowActive() const {
    if (kind_ != DesktopKind::x11) {
        return;
    }
    const std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(display_.c_str()));
    if (!connection) {
        return;
    }
    Display* display = connection.get();
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    // The focus rests on a child of the client's window (Java's focus proxy): the client's window
    // is the first one up that names its process.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    for (int depth = 0; depth < 16; ++depth) {
        // Also ends the climb: once the parent is the root, no window on the way up named a
        // process, and the property is left as it was.
        if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display)) {
            return;
        }
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, focus, pidAtom, 0, 1, False, XA_CARDINAL, &actualType, &format,
                           &count, &after, &data);
        const std::unique_ptr<unsigned char, decltype(&XFree)> owned(data, XFree);
        if (count == 1) {
            break;
        }
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &childCount) == 0) {
            return;
        }
        // Only the parent is wanted, but XQueryTree allocates the list of children along with it.
        if (children != nullptr) {
            XFree(children);
        }
        focus = parent;
    }
    // Xlib expects the data of a 32-bit property as long, so the address of a narrower integer
    // would not do.
    const long value = static_cast<long>(focus);
    XChangeProperty(display, DefaultRootWindow(display),
                    XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    // Makes sure the server has the new value before this returns, so that a question asked over
    // another connection sees it.
    XSync(display, False);
}

PrivateDesktop::Program::Program(std::shared_ptr<detail::DesktopChild> child, std::string logPath)
    : child_(std::move(child)), logPath_(std::move(logPath)) {}

// The desktop may have stopped the child before, if it was destroyed first; stopping again does
// nothing then.
PrivateDesktop::Program::~Program() {
    child_->stop();
}

int PrivateDesktop::Program::pid() const {
    return child_->pid();
}

bool PrivateDesktop::Program::running() const {
    return child_->running();
}

std::string PrivateDesktop::Program::log() const {
    return fileTail(logPath_);
}

// The channel's callback holds a pointer to this App, so the object must stay where it was made.
// startApp() returns it through a unique_ptr, which moves only the pointer.
PrivateDesktop::App::App(std::shared_ptr<detail::DesktopChild> child, int channel,
                         std::string logPath)
    : child_(std::move(child)),
      logPath_(std::move(logPath)),
      channel_(
          std::make_unique<detail::LineChannel>(channel, "test app", [this] { return log(); })) {}

PrivateDesktop::App::~App() {
    // End of input lets the app quit by itself; stopping covers the rest.
    channel_.reset();
    child_->stop();
}

int PrivateDesktop::App::pid() const {
    return child_->pid();
}

std::string PrivateDesktop::App::log() const {
    return fileTail(logPath_);
}

// Throws when no answer comes in time, and from then on every further command to this app throws
// as well.
std::string PrivateDesktop::App::command(const std::string& line, int timeoutMs) {
    return channel_->command(line, timeoutMs);
}

void PrivateDesktop::App::focus(const std::string& widget) {
    const std::string answer = command("focus " + widget);
    if (answer != "ok") {
        throw std::runtime_error("test app: focus " + widget + ": " + answer);
    }
}

// Base64 keeps spaces and line feeds of the text out of the line, where they would split fields or
// end the command. The text "a b" with the caret at 3 is sent as "set YSBi 3".
void PrivateDesktop::App::setText(std::string_view text, int caret) {
    const std::string answer =
        command("set " + text::encodeBase64(text) + " " + std::to_string(caret));
    if (answer != "ok") {
        throw std::runtime_error("test app: set: " + answer);
    }
}

// An empty name sends a plain "get" and leaves the choice of widget to the app. The reply has four
// fields: "YSBi 3 0 3" is the text "a b", the caret at 3 and a selection from 0 to 3.
WidgetState PrivateDesktop::App::state(const std::string& widget) {
    const std::string answer = command(widget.empty() ? "get" : "get " + widget);
    const std::vector<std::string> parts = fields(answer);
    // Counting fields is not enough, as an error message of four words would pass for a state.
    if (parts.size() != 4 || answer.starts_with("error")) {
        throw std::runtime_error("test app: get " + widget + ": " + answer);
    }
    WidgetState result;
    const auto decoded = text::decodeBase64(parts[0]);
    if (!decoded) {
        throw std::runtime_error("test app: not base64: " + parts[0]);
    }
    result.text = *decoded;
    // A field that is not a number makes std::stoi throw std::invalid_argument, which reaches the
    // test without the app's name in it.
    result.caret = std::stoi(parts[1]);
    result.selectionStart = std::stoi(parts[2]);
    result.selectionEnd = std::stoi(parts[3]);
    return result;
}

}  // namespace kiv::testing
