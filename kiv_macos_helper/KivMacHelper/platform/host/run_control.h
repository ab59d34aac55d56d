#pragma once
// The run's control on this OS: the host's SIGTERM, SIGINT and SIGHUP held as a request to stop,
// and the desktop claimed with a record lock on a file of the user's runtime folder, named for
// the desktop. A POSIX record lock belongs to the process: the kernel drops it when the process
// ends, however it ends, and a forked child (the pasteboard's holder) does not inherit it.

#include <string>

#include "KivMacHelper/platform/clock.h"
#include "KivMacHelper/platform/host/file_descriptor.h"
#include "KivMacHelper/platform/run_control.h"

namespace kiv::platform::host {

// Whether a stop signal came since the last one was taken; for the clock, which ends a sleep early
// for one (a sleep interrupted by any held signal ends).
bool stopSignalPending();

class ProcessRunControl final : public RunControl {
public:
    // `desktop` names the desktop the run acts on (the X display, the Wayland socket); empty: no
    // desktop, nothing to claim. `clock` paces the wait for another run's claim.
    ProcessRunControl(Clock& clock, std::string desktop = {})
        : clock_(clock), desktop_(std::move(desktop)) {}

    void holdStopSignals() override;
    bool takeStopRequest() override;
    bool claimDesktop(double seconds) override;

private:
    Clock& clock_;
    std::string desktop_;
    FileDescriptor claim_;
};

// The file whose lock claims `desktop` for the user; empty when there is no safe place for one.
std::string desktopClaimPath(const std::string& desktop);

}  // namespace kiv::platform::host
