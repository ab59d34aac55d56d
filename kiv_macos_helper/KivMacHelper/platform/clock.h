#pragma once
// Time: the only place where the program reads a clock or sleeps.

namespace kiv::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary start, never going backwards.
    virtual double now() = 0;
    // Blocks the calling thread; ends early when the host asks the run to stop (run_control.h).
    virtual void sleep(double seconds) = 0;
};

}  // namespace kiv::platform
