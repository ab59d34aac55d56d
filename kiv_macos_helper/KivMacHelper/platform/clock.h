#pragma once
// Time: the only place where the program reads a clock or sleeps.

namespace kiv::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary start, never going backwards. Never blocks.
    virtual double now() = 0;
    // Blocks the calling thread for `seconds` (nothing for 0 or less); ends early when the host
    // asks the run to stop (run_control.h). The only call that waits on purpose: every delay of
    // the program is one of these, so that a simulated clock runs a test without waiting.
    virtual void sleep(double seconds) = 0;
};

}  // namespace kiv::platform
