#pragma once
// The workspace service: running applications, activation, the program's own identity and the
// mouse location.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform {

struct RunningApplication {
    // 0 when the desktop cannot tell which process shows the application. Only the frontmost
    // application can be such a one: the others are listed, looked up and activated by process.
    ProcessId pid = 0;
    std::optional<std::string> localizedName;
    std::optional<std::string> bundleIdentifier;
    bool operator==(const RunningApplication&) const = default;
};

// Options of an activation request.
using ActivationOptions = std::uint64_t;
inline constexpr ActivationOptions activateAllWindows = 1;
inline constexpr ActivationOptions activateIgnoringOtherApps = 2;

// Every call is made on the run's one thread and waits at most for the desktop's answers
// (platform.h). Which application is in front is asked afresh on every call.
class Workspace {
public:
    virtual ~Workspace() = default;

    // The application that has the keyboard focus; nothing when none does or the desktop cannot
    // tell.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // The applications with a window the user can reach, in the desktop's own order; empty when
    // the desktop cannot list them.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // The application of process `pid`, as runningApplications lists it; nothing for a process
    // that shows none.
    virtual std::optional<RunningApplication> runningApplication(ProcessId pid) = 0;
    // Asks the application to come to the front; whether the request was accepted (a desktop may
    // accept none from another client). It does not wait for the application to be in front:
    // whoever needs that asks frontmostApplication.
    virtual bool activate(ProcessId pid, ActivationOptions options) = 0;
    // The bundle identifier of this program itself, when it has one.
    virtual std::optional<std::string> mainBundleIdentifier() = 0;
    // The pointer position, origin at the bottom left of the primary display, y going up (unlike
    // accessibility's points); 0, 0 when the desktop cannot tell.
    virtual Point mouseLocation() = 0;
};

}  // namespace kiv::platform
