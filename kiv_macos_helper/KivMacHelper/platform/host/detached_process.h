#pragma once
// Starting a process that outlives the helper: it runs on in a session of its own, an orphan no
// one need reap, with stdio on /dev/null and nothing else of the caller's, and tells the caller
// through a pipe whether it got ready. A desktop's pasteboard is held this way after the helper
// exits.
//
// The process is forked without exec, so the caller must not hold locks another thread could be
// holding at the fork (calling this from a single-threaded process is always safe).

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace kiv::platform::host {

// How the detached process tells the caller that it is ready, or that it cannot be; the first word
// counts. Either closes the pipe, so that the process then holds nothing at all of the caller's.
class ReadinessReport {
public:
    explicit ReadinessReport(int fd) : fd_(fd) {}
    ReadinessReport(const ReadinessReport&) = delete;
    ReadinessReport& operator=(const ReadinessReport&) = delete;
    ~ReadinessReport();

    void ready();
    void refused();

private:
    void send(char status);
    int fd_;
};

// What the detached process runs; its answer is the process's exit status.
using DetachedMain = std::function<int(ReadinessReport& report)>;

// Runs `main` in a detached process; returns its id once it reported ready. -1 when it refused,
// ended, or did not answer within `confirmTimeout`; then no process is left behind.
pid_t startDetachedProcess(const DetachedMain& main, std::chrono::milliseconds confirmTimeout);

}  // namespace kiv::platform::host
