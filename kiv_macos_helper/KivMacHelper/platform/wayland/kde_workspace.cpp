#include "KivMacHelper/platform/wayland/kde_workspace.h"

#include <algorithm>

#include "KivMacHelper/platform/wayland/wayland_workspace.h"

namespace kiv::platform::wayland {
namespace {

// The pointer leads into `windows`, so the caller has to keep that list alive while using it; the
// same goes for firstOf().
const PlasmaWindow* activeOf(const std::vector<PlasmaWindow>& windows) {
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [](const PlasmaWindow& window) { return window.active; });
    return found != windows.end() ? &*found : nullptr;
}

const PlasmaWindow* firstOf(const std::vector<PlasmaWindow>& windows, ProcessId pid) {
    const auto found = std::find_if(
        windows.begin(), windows.end(),
        [pid](const PlasmaWindow& window) { return static_cast<ProcessId>(window.pid) == pid; });
    return found != windows.end() ? &*found : nullptr;
}

RunningApplication describe(const PlasmaWindow& window) {
    return describeApplication(window.appId, static_cast<ProcessId>(window.pid));
}

}  // namespace

std::optional<std::vector<PlasmaWindow>> KdeWorkspace::windows() {
    if (!windowsLookedUp_) {
        // Set before the attempt, so a bind that fails is not tried again for the life of this
        // workspace.
        windowsLookedUp_ = true;
        windows_ = PlasmaWindows::bind(connection_);
    }
    return windows_ ? windows_->list() : std::nullopt;
}

std::optional<RunningApplication> KdeWorkspace::frontmostApplication() {
    const auto all = windows();
    const PlasmaWindow* active = all ? activeOf(*all) : nullptr;
    // An app id alone is enough to describe the window in front, even with pid 0; activeWindow()
    // is stricter, since it has to name a process.
    if (active == nullptr || (active->pid == 0 && active->appId.empty())) {
        return std::nullopt;
    }
    return describe(*active);
}

std::vector<RunningApplication> KdeWorkspace::runningApplications() {
    std::vector<RunningApplication> applications;
    const auto all = windows();
    if (!all) {
        return applications;
    }
    for (const PlasmaWindow& window : *all) {
        const auto pid = static_cast<ProcessId>(window.pid);
        const bool known = std::any_of(applications.begin(), applications.end(),
                                       [pid](const auto& seen) { return seen.pid == pid; });
        // Three windows of pids 40, 40 and 0 give one application: the second 40 is already known,
        // and 0 is no process.
        if (pid > 0 && !known) {
            applications.push_back(describe(window));
        }
    }
    return applications;
}

std::optional<RunningApplication> KdeWorkspace::runningApplication(ProcessId pid) {
    const auto all = windows();
    const PlasmaWindow* window = all && pid > 0 ? firstOf(*all, pid) : nullptr;
    return window != nullptr ? std::optional(describe(*window)) : std::nullopt;
}

bool KdeWorkspace::activate(ProcessId pid, ActivationOptions) {
    const auto before = windows();
    const PlasmaWindow* target = before && pid > 0 ? firstOf(*before, pid) : nullptr;
    // A target exists only if windows() returned a list, so windows_ is not null here.
    if (target == nullptr || !windows_->activate(target->handle)) {
        return false;
    }
    // The request alone proves nothing, so the list is read again. Any active window of the
    // process counts, not just the target.
    const auto after = windows();
    const PlasmaWindow* active = after ? activeOf(*after) : nullptr;
    return active != nullptr && static_cast<ProcessId>(active->pid) == pid;
}

std::optional<FrontWindow> KdeWorkspace::activeWindow() {
    const auto all = windows();
    const PlasmaWindow* active = all ? activeOf(*all) : nullptr;
    if (active == nullptr || active->pid == 0) {
        return std::nullopt;
    }
    const auto pid = static_cast<ProcessId>(active->pid);
    const auto xClient = kinds_.isXClient(active->uuid);
    if (!xClient) {
        return FrontWindow(pid);
    }
    if (*xClient) {
        return xClientWindow(pid,
                             xwaylandRootOrigin(connection_.layout(), connection_.largestScale()));
    }
    return FrontWindow(pid, active->content ? std::optional(active->content->origin) : std::nullopt,
                       active->frame);
}

}  // namespace kiv::platform::wayland
