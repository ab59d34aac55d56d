#pragma once
// The run as one process among others: the host's request that it stop, and the claim that keeps
// two runs from sending input to one desktop at the same time.
// Called on the run's one thread; only claimDesktop waits, and no longer than it is told.

namespace kiv::platform {

class RunControl {
public:
    virtual ~RunControl() = default;

    // From now on SIGTERM, SIGINT and SIGHUP no longer end the process at once: each is held as a
    // request to stop, which the run answers at its next step, once it has put back what it
    // changed. A sleep under way when one comes ends early (clock.h). Called by the commands that
    // change the desktop; the monitors, which only ever end by a signal, never call it.
    virtual void holdStopSignals() = 0;
    // Whether a stop was requested since the last time this answered true: a request is answered
    // once, so that the steps that put things back after it are not stopped in their turn.
    virtual bool takeStopRequest() = 0;
    // Waits up to `seconds` while another run holds this desktop, then holds it for the rest of
    // this run. The hold ends with the process, however it ends (a killed run never blocks the
    // next), and a process this run starts does not inherit it. False when the other run still
    // held it after `seconds`; true at once where there is nothing to share.
    virtual bool claimDesktop(double seconds) = 0;
};

}  // namespace kiv::platform
