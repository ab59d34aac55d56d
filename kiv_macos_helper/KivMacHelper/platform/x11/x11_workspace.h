#pragma once
// Applications on an X desktop with an EWMH window manager.
//
// An application is a process that owns a managed window (_NET_CLIENT_LIST): the one the window
// names (_NET_WM_PID), else, for toolkits that never set it (Xt, Tk), the one the X server knows
// for the client that made it. Its name is the class of its WM_CLASS ("XTerm", "Xmessage"), or
// the name of its executable when the window has no class; its identifier is the application id
// the toolkit publishes (_GTK_APPLICATION_ID, e.g. "org.gnome.TextEditor"), else the instance of
// its WM_CLASS ("xterm"). The frontmost one owns _NET_ACTIVE_WINDOW; when not even the server can
// tell its process (a client from another machine), it is still named by its WM_CLASS, with pid 0.
// A window's process and names are read once per run.

#include <map>

#include "KivMacHelper/platform/workspace.h"
#include "KivMacHelper/platform/x11/display.h"

namespace kiv::platform::x11 {

class X11Workspace final : public Workspace {
public:
    explicit X11Workspace(const DisplayConnection& display) : display_(display) {}

    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(ProcessId pid) override;
    bool activate(ProcessId pid, ActivationOptions options) override;
    std::optional<std::string> mainBundleIdentifier() override { return std::nullopt; }
    Point mouseLocation() override;

    // The window that has the input focus of the desktop, when there is one.
    std::optional<Window> activeWindow() const;

    // The active window and the process that owns it, when both are known.
    struct ActiveWindow {
        Window window = None;
        ProcessId pid = 0;
    };
    std::optional<ActiveWindow> activeApplicationWindow() const;
    // Where a window lies on the screen, origin at the top left; nothing once it is gone.
    std::optional<Rect> windowFrame(Window window) const;
    // Where a window lies, then where the window manager's frame around it lies when it has one:
    // the places a toolkit may report for its window. Empty once the window is gone.
    std::vector<Rect> windowPlaces(Window window) const;

private:
    std::optional<ProcessId> windowProcess(Window window) const;
    RunningApplication describe(Window window, std::optional<ProcessId> pid) const;
    RunningApplication readDescription(Window window, std::optional<ProcessId> pid) const;
    std::vector<Window> clientWindows() const;
    // The root's child that holds `window` (the window manager's frame, or the window itself).
    std::optional<Window> topLevelOf(Window window) const;

    const DisplayConnection& display_;
    // What a run learned of each window: its process and its names, which a window keeps for its
    // life. A command asks for the application in front several times; which window is active is
    // asked afresh each time.
    struct WindowFacts {
        std::optional<std::optional<ProcessId>> pid;
        std::optional<RunningApplication> described;
    };
    mutable std::map<Window, WindowFacts> known_;
};

}  // namespace kiv::platform::x11
