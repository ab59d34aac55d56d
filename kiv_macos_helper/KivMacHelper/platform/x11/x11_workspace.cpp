#include "KivMacHelper/platform/x11/x11_workspace.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "KivMacHelper/platform/host/process_files.h"
#include "KivMacHelper/platform/x11/monitors.h"

namespace kiv::platform::x11 {
namespace {

// WM_CLASS holds two strings, each ending in a NUL: the instance, then the class.
std::pair<std::string, std::string> splitClass(const std::string& bytes) {
    // "xterm\0XTerm\0" gives {"xterm", "XTerm"}; bytes without any NUL are taken as the instance,
    // with an empty class.
    const auto firstEnd = bytes.find('\0');
    if (firstEnd == std::string::npos) {
        return {bytes, ""};
    }
    std::string instance = bytes.substr(0, firstEnd);
    std::string rest = bytes.substr(firstEnd + 1);
    // Cuts the closing NUL, which would otherwise stay in the name and make comparisons with
    // "XTerm" fail.
    if (const auto secondEnd = rest.find('\0'); secondEnd != std::string::npos) {
        rest.resize(secondEnd);
    }
    return {std::move(instance), std::move(rest)};
}

std::optional<std::string> nonEmpty(std::string value) {
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<Window> X11Workspace::activeWindow() const {
    return display_.windowProperty(display_.root(), "_NET_ACTIVE_WINDOW");
}

// Stricter than frontmostApplication, which still reports a window whose process is unknown if it
// has a name or identifier.
std::optional<X11Workspace::ActiveWindow> X11Workspace::activeApplicationWindow() const {
    const auto window = activeWindow();
    if (!window) {
        return std::nullopt;
    }
    const auto pid = windowProcess(*window);
    if (!pid) {
        return std::nullopt;
    }
    return ActiveWindow{*window, *pid};
}

std::optional<Rect> X11Workspace::windowFrame(Window window) const {
    // Both requests have replies, which tell a window that has gone: no need to ask again.
    Display* display = display_.get();
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) == 0) {
        return std::nullopt;
    }
    Window child = None;
    int screenX = 0;
    int screenY = 0;
    if (XTranslateCoordinates(display, window, root, 0, 0, &screenX, &screenY, &child) == 0) {
        return std::nullopt;
    }
    return Rect{{static_cast<double>(screenX), static_cast<double>(screenY)},
                {static_cast<double>(width), static_cast<double>(height)}};
}

std::optional<Window> X11Workspace::topLevelOf(Window window) const {
    Display* display = display_.get();
    // A bound against a server that answers a loop.
    for (int depth = 0; depth < 64; ++depth) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
            return std::nullopt;
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == root || parent == None) {
            return window;
        }
        window = parent;
    }
    return std::nullopt;
}

std::vector<Rect> X11Workspace::windowPlaces(Window window) const {
    std::vector<Rect> places;
    const auto own = windowFrame(window);
    if (!own) {
        return places;
    }
    places.push_back(*own);
    if (const auto top = topLevelOf(window); top && *top != window) {
        if (const auto frame = windowFrame(*top); frame && *frame != *own) {
            places.push_back(*frame);
        }
    }
    return places;
}

std::optional<ProcessId> X11Workspace::windowProcess(Window window) const {
    auto& known = known_[window].pid;
    if (known) {
        return *known;
    }
    const auto pid = display_.cardinals(window, "_NET_WM_PID", XA_CARDINAL);
    if (pid && !pid->empty() && pid->front() != 0) {
        known = static_cast<ProcessId>(pid->front());
    } else {
        // Only then the server, which costs a round trip more and knows local clients only.
        known = display_.clientProcess(window);
    }
    return *known;
}

RunningApplication X11Workspace::describe(Window window, std::optional<ProcessId> pid) const {
    auto& known = known_[window].described;
    if (!known) {
        known = readDescription(window, pid);
    }
    return *known;
}

RunningApplication X11Workspace::readDescription(Window window,
                                                 std::optional<ProcessId> pid) const {
    RunningApplication application{pid.value_or(0), std::nullopt, std::nullopt};
    const auto [instance, windowClass] =
        splitClass(display_.bytes(window, "WM_CLASS").value_or(""));
    application.localizedName = nonEmpty(windowClass);
    if (!application.localizedName && pid) {
        application.localizedName = host::executableName(*pid);
    }
    application.bundleIdentifier = display_.bytes(window, "_GTK_APPLICATION_ID");
    if (!application.bundleIdentifier || application.bundleIdentifier->empty()) {
        application.bundleIdentifier = nonEmpty(instance);
    }
    return application;
}

std::vector<Window> X11Workspace::clientWindows() const {
    const auto windows = display_.cardinals(display_.root(), "_NET_CLIENT_LIST", XA_WINDOW);
    return windows ? std::vector<Window>(windows->begin(), windows->end()) : std::vector<Window>{};
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    const auto window = activeWindow();
    if (!window) {
        return std::nullopt;
    }
    const auto pid = windowProcess(*window);
    RunningApplication application = describe(*window, pid);
    // Without a process, only its WM_CLASS makes the window an application.
    if (!pid && !application.localizedName && !application.bundleIdentifier) {
        return std::nullopt;
    }
    return application;
}

std::vector<RunningApplication> X11Workspace::runningApplications() {
    std::vector<RunningApplication> applications;
    for (const Window window : clientWindows()) {
        const auto pid = windowProcess(window);
        // A process may own several windows, and the first one listed describes it: windows of
        // processes 10, 10 and 12 give two entries. Windows without a process are left out.
        const bool known = pid && std::any_of(applications.begin(), applications.end(),
                                              [&](const auto& seen) { return seen.pid == *pid; });
        if (pid && !known) {
            applications.push_back(describe(window, *pid));
        }
    }
    return applications;
}

std::optional<RunningApplication> X11Workspace::runningApplication(ProcessId pid) {
    for (const Window window : clientWindows()) {
        // An empty optional equals no value, so a window of unknown process does not match even
        // when pid is 0.
        if (windowProcess(window) == pid) {
            return describe(window, pid);
        }
    }
    return std::nullopt;
}

bool X11Workspace::activate(ProcessId pid, ActivationOptions) {
    const auto windows = clientWindows();
    const auto window = std::find_if(windows.begin(), windows.end(), [&](Window candidate) {
        return windowProcess(candidate) == pid;
    });
    if (window == windows.end()) {
        return false;
    }
    // The window manager decides; source 2 says a pager-like tool asks on the user's behalf,
    // which window managers honour without focus-stealing checks.
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = *window;
    request.xclient.message_type = display_.atom("_NET_ACTIVE_WINDOW");
    request.xclient.format = 32;
    request.xclient.data.l[0] = 2;
    request.xclient.data.l[1] = CurrentTime;
    Display* display = display_.get();
    TrappedErrors errors(display);
    // Sent to the root with these masks, the message reaches the window manager, which listens
    // there for such requests; `window` inside the event names the target.
    XSendEvent(display, display_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XRaiseWindow(display, *window);
    // True means that no X error was trapped, not that the window is in front already.
    return !errors.failed();
}

Point X11Workspace::mouseLocation() {
    Window rootReturn = None;
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    Display* display = display_.get();
    if (!XQueryPointer(display, display_.root(), &rootReturn, &child, &rootX, &rootY, &windowX,
                       &windowY, &mask)) {
        return {};
    }
    // X counts from the top left of the root window; this location counts from the bottom left of
    // the primary monitor, else of the whole screen.
    const Rect screen{{0, 0},
                      {static_cast<double>(DisplayWidth(display, DefaultScreen(display))),
                       static_cast<double>(DisplayHeight(display, DefaultScreen(display)))}};
    return fromBottomLeftOf(primaryMonitor(display).value_or(screen),
                            {static_cast<double>(rootX), static_cast<double>(rootY)});
}

}  // namespace kiv::platform::x11
