/*
 * Answers the workspace's questions by walking the applications on the accessibility bus, asked
 * for anew in each call, so nothing is cached here. The first match in bus order wins, both for
 * the active window and for a process id. Whatever is reported as a RunningApplication goes
 * through describePublishedApplication(), which keeps names consistent between the calls.
 */
#include "KivMacHelper/platform/wayland/gnome_workspace.h"

#include <algorithm>

#include "KivMacHelper/platform/host/process_files.h"

namespace kiv::platform::wayland {

RunningApplication describePublishedApplication(const atspi::PublishedApplication& published) {
    RunningApplication application{published.pid, std::nullopt, std::nullopt};
    if (!published.name.empty()) {
        application.localizedName = published.name;
    } else if (published.pid > 0) {
        // Only a positive pid can be looked up; an unnamed application without one keeps an empty
        // localizedName.
        application.localizedName = host::executableName(published.pid);
    }
    return application;
}

std::optional<ProcessId> GnomeWorkspace::activeProcess() {
    for (const auto& published : accessibility_.applications()) {
        if (published.activeWindow) {
            return published.pid;
        }
    }
    return std::nullopt;
}

std::optional<RunningApplication> GnomeWorkspace::frontmostApplication() {
    for (const auto& published : accessibility_.applications()) {
        if (published.activeWindow) {
            return describePublishedApplication(published);
        }
    }
    return std::nullopt;
}

std::vector<RunningApplication> GnomeWorkspace::runningApplications() {
    std::vector<RunningApplication> applications;
    for (const auto& published : accessibility_.applications()) {
        // A process may publish itself more than once; its first entry supplies the name and later
        // ones are dropped.
        const bool known = std::any_of(applications.begin(), applications.end(),
                                       [&](const auto& seen) { return seen.pid == published.pid; });
        if (!known) {
            applications.push_back(describePublishedApplication(published));
        }
    }
    return applications;
}

std::optional<RunningApplication> GnomeWorkspace::runningApplication(ProcessId pid) {
    for (const auto& published : accessibility_.applications()) {
        if (published.pid == pid) {
            return describePublishedApplication(published);
        }
    }
    return std::nullopt;
}

}  // namespace kiv::platform::wayland
