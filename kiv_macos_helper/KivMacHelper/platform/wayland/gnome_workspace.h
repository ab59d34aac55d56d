#pragma once
// Applications on GNOME's Wayland desktop. Its compositor tells ordinary clients nothing of their
// windows (no toplevel list, no IPC), so the accessibility bus stands in: the applications are
// those that publish themselves there, and the one in front is the one whose window is in the
// active state. An application's name is the one it publishes there, else its executable's name;
// it has no identifier.
//
// Activation has no door (false), and the pointer's place is never told (0,0).

#include "KivMacHelper/platform/atspi/loaded_accessibility.h"
#include "KivMacHelper/platform/workspace.h"

namespace kiv::platform::wayland {

// The application that `published` describes, as the workspace reports it.
RunningApplication describePublishedApplication(const atspi::PublishedApplication& published);

class GnomeWorkspace final : public Workspace {
public:
    explicit GnomeWorkspace(atspi::LoadedAccessibility& accessibility)
        : accessibility_(accessibility) {}

    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(ProcessId pid) override;
    bool activate(ProcessId, ActivationOptions) override { return false; }
    std::optional<std::string> mainBundleIdentifier() override { return std::nullopt; }
    Point mouseLocation() override { return {}; }

    // The process whose window is active; nothing when no application on the bus has one.
    std::optional<ProcessId> activeProcess();

private:
    atspi::LoadedAccessibility& accessibility_;
};

}  // namespace kiv::platform::wayland
