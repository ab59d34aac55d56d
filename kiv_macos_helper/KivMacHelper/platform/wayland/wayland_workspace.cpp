/*
 * Answers which application is in front, which are running, and whether one could be brought
 * forward, by joining two sources that each know only part of it. processOf() is the joint: it
 * gives a toplevel the process of the sway view that fits it best. Both sources are opened lazily
 * and the outcome is kept for the life of the object. Activation goes out through one source and
 * is then confirmed by reading the state again, so a request that was merely accepted does not
 * count as success.
 */
#include "KivMacHelper/platform/wayland/wayland_workspace.h"

#include <algorithm>

#include "KivMacHelper/platform/host/process_files.h"

namespace kiv::platform::wayland {
namespace {

// The result points into `views`, so the caller must keep that vector alive and unchanged while
// using it. Null when no view has the focus.
const SwayView* focusedView(const std::vector<SwayView>& views) {
    const auto found =
        std::find_if(views.begin(), views.end(), [](const SwayView& view) { return view.focused; });
    return found != views.end() ? &*found : nullptr;
}

}  // namespace

RunningApplication describeApplication(const std::string& appId, ProcessId pid) {
    RunningApplication application{pid, std::nullopt, std::nullopt};
    if (!appId.empty()) {
        application.bundleIdentifier = appId;
        // For "org.gnome.TextEditor" the last dot is at index 9 and the name is what starts at 10.
        // An id that ends in a dot would leave an empty name, so it is kept whole. With no app id
        // and pid 0, both name and identifier stay unset.
        const auto dot = appId.rfind('.');
        application.localizedName =
            dot != std::string::npos && dot + 1 < appId.size() ? appId.substr(dot + 1) : appId;
    } else if (pid > 0) {
        application.localizedName = host::executableName(pid);
    }
    return application;
}

std::optional<Point> contentOrigin(const SwayView& view) {
    // A view that was never laid out (no content box) has no place on the screen yet.
    if (view.windowRect.size.width <= 0 || view.windowRect.size.height <= 0) {
        return std::nullopt;
    }
    // A floating window that draws its own decorations may have a shadow around its content that
    // GTK 3 counts its extents from, of a size sway does not tell: its origin is not known.
    if (view.floating && view.border == "csd") {
        return std::nullopt;
    }
    // With rect at 288,150, window_rect at 2,0 and geometry at 0,0 the origin is 290,150. A
    // geometry offset is subtracted because the content starts that far inside the surface.
    return Point{view.rect.origin.x + view.windowRect.origin.x - view.geometry.origin.x,
                 view.rect.origin.y + view.windowRect.origin.y - view.geometry.origin.y};
}

ForeignToplevels* WaylandWorkspace::toplevels() {
    // The flag, not the pointer, records the attempt: a list that could not be bound stays null
    // and is not tried again on later calls. sway() works the same way.
    if (!toplevelsLookedUp_) {
        toplevelsLookedUp_ = true;
        toplevels_ = ForeignToplevels::bind(connection_);
    }
    return toplevels_.get();
}

SwayIpc* WaylandWorkspace::sway() {
    if (!swayLookedUp_) {
        swayLookedUp_ = true;
        sway_ = SwayIpc::connect();
    }
    return sway_.get();
}

// Nothing means that sway could not be asked, which callers keep apart from an empty list of
// views.
std::optional<std::vector<SwayView>> WaylandWorkspace::views() {
    SwayIpc* ipc = sway();
    return ipc != nullptr ? ipc->views() : std::nullopt;
}

std::optional<ProcessId> WaylandWorkspace::processOf(const Toplevel& toplevel,
                                                     const std::vector<SwayView>& views) {
    // An empty app id would equal that of every view without one and pick an unrelated process.
    if (toplevel.appId.empty()) {
        return std::nullopt;
    }
    // The activated toplevel is sway's focused view; any other is told apart from the views of
    // the same application by its title, and failing that is the first of them.
    const SwayView* sameApp = nullptr;
    const SwayView* sameTitle = nullptr;
    for (const SwayView& view : views) {
        if (view.appId != toplevel.appId) {
            continue;
        }
        // Returns at once, even if an earlier view already matched by title: two windows of one
        // application can share a title, and focus tells them apart. If the activated toplevel
        // finds no focused view with its app id, title and then order decide.
        if (toplevel.activated && view.focused) {
            return view.pid;
        }
        if (sameApp == nullptr) {
            sameApp = &view;
        }
        if (sameTitle == nullptr && view.title == toplevel.title) {
            sameTitle = &view;
        }
    }
    if (sameTitle != nullptr) {
        return sameTitle->pid;
    }
    if (sameApp != nullptr) {
        return sameApp->pid;
    }
    return std::nullopt;
}

std::optional<RunningApplication> WaylandWorkspace::frontmostApplication() {
    if (ForeignToplevels* list = toplevels()) {
        const auto toplevelList = list->list();
        if (toplevelList) {
            const auto active =
                std::find_if(toplevelList->begin(), toplevelList->end(),
                             [](const Toplevel& toplevel) { return toplevel.activated; });
            // A list that was read but shows nothing activated is an answer in itself; sway is
            // asked below only when the list is missing or could not be read.
            if (active == toplevelList->end()) {
                return std::nullopt;
            }
            const auto allViews = views();
            const auto pid = allViews ? processOf(*active, *allViews) : std::nullopt;
            // Pid 0 stands for an unknown process here. The application is still reported if its
            // app id identifies it, and dropped when neither is known.
            RunningApplication application = describeApplication(active->appId, pid.value_or(0));
            if (application.pid == 0 && !application.bundleIdentifier) {
                return std::nullopt;
            }
            return application;
        }
    }
    const auto allViews = views();
    const SwayView* focused = allViews ? focusedView(*allViews) : nullptr;
    if (focused == nullptr) {
        return std::nullopt;
    }
    return describeApplication(focused->appId, focused->pid);
}

std::vector<RunningApplication> WaylandWorkspace::runningApplications() {
    std::vector<RunningApplication> applications;
    const auto allViews = views();
    if (!allViews) {
        return applications;
    }
    for (const SwayView& view : *allViews) {
        // A process with several windows appears once, described by its first view.
        const bool known = std::any_of(applications.begin(), applications.end(),
                                       [&](const auto& seen) { return seen.pid == view.pid; });
        if (!known) {
            applications.push_back(describeApplication(view.appId, view.pid));
        }
    }
    return applications;
}

std::optional<RunningApplication> WaylandWorkspace::runningApplication(ProcessId pid) {
    const auto allViews = views();
    if (!allViews || pid <= 0) {
        return std::nullopt;
    }
    for (const SwayView& view : *allViews) {
        if (view.pid == pid) {
            return describeApplication(view.appId, view.pid);
        }
    }
    return std::nullopt;
}

bool WaylandWorkspace::activate(ProcessId pid, ActivationOptions) {
    const auto allViews = views();
    // The process must show a view even when activation goes through the toplevel list, since only
    // the views tie a toplevel to a pid.
    if (!allViews || pid <= 0 ||
        std::none_of(allViews->begin(), allViews->end(),
                     [pid](const SwayView& view) { return view.pid == pid; })) {
        return false;
    }
    if (toplevels() != nullptr) {
        return activateThroughToplevels(pid, *allViews);
    }
    return activateThroughSway(pid);
}

// Uses toplevels_ directly, so activate() must have called toplevels() and found it non-null
// first.
bool WaylandWorkspace::activateThroughToplevels(ProcessId pid,
                                                const std::vector<SwayView>& allViews) {
    const auto before = toplevels_->list();
    if (!before) {
        return false;
    }
    const auto target = std::find_if(before->begin(), before->end(), [&](const Toplevel& t) {
        // A toplevel without a known process compares unequal to `pid`, so it is passed over.
        return processOf(t, allViews) == pid;
    });
    if (target == before->end()) {
        // A view whose app id the list does not show the same way: sway finds it by process.
        return activateThroughSway(pid);
    }
    if (!toplevels_->activate(target->handle)) {
        return false;
    }
    // The compositor may announce the new state only after it answered the round trip that
    // carried the request (wlroots sends toplevel states when idle); list() makes a second one.
    if (!connection_.roundtrip()) {
        return false;
    }
    const auto after = toplevels_->list();
    return after && std::any_of(after->begin(), after->end(), [&](const Toplevel& t) {
               // Matched by handle, so another window of the same process becoming active does not
               // count.
               return t.handle == target->handle && t.activated;
           });
}

bool WaylandWorkspace::activateThroughSway(ProcessId pid) {
    SwayIpc* ipc = sway();
    // For pid 1234 the command reads "[pid=1234] focus". The tree is then read again, and any
    // focused view of that process counts as success.
    if (ipc == nullptr || !ipc->run("[pid=" + std::to_string(pid) + "] focus")) {
        return false;
    }
    const auto allViews = ipc->views();
    const SwayView* focused = allViews ? focusedView(*allViews) : nullptr;
    return focused != nullptr && focused->pid == pid;
}

std::optional<FrontWindow> WaylandWorkspace::activeWindow() {
    const auto allViews = views();
    const SwayView* focused = allViews ? focusedView(*allViews) : nullptr;
    if (focused == nullptr) {
        return std::nullopt;
    }
    if (focused->xwayland) {
        return xClientWindow(focused->pid,
                             xwaylandRootOrigin(connection_.layout(), connection_.largestScale()));
    }
    // The window is returned even when its origin is unknown, so callers still learn the process
    // in front.
    return FrontWindow(focused->pid, contentOrigin(*focused));
}

}  // namespace kiv::platform::wayland
