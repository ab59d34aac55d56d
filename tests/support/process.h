#pragma once
// Runs a program as a child process and collects what it writes.

#include <string>
#include <vector>

namespace kiv::testing {

struct ProcessResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string standardOutput;
    std::string standardError;
};

// Runs `argv[0]` with `argv`, standard input closed, and waits for it to end (killing it when it
// stays silent for 10 s, a safety net against a hanging build).
ProcessResult runProcess(const std::vector<std::string>& argv);
// The same with exactly `environment` ("NAME=value" entries) instead of this process's own.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment);

// A process as /proc shows it to any user of the machine: its command line and environment, each
// the NUL-separated bytes of its memory.
struct ProcessImage {
    int pid = 0;
    std::string commandLine;
    std::string environment;
};
// Every running process of `program` (its /proc/PID/exe) whose environment holds the entry
// `environmentEntry` ("NAME=value"): the ones a test started on its own desktop, among others'.
std::vector<ProcessImage> processImages(const std::string& program,
                                        const std::string& environmentEntry);

// A child process that may never end by itself: its output is read as it comes, and it is killed
// (SIGKILL) and reaped at the latest when this object goes. Every wait gives up after
// `quietLimitMs` without any output or exit, so that a broken build fails instead of hanging; that
// is a safety net, not a measurement.
class RunningProcess {
public:
    explicit RunningProcess(const std::vector<std::string>& argv);
    // Runs with exactly `environment` ("NAME=value" entries) instead of this process's own.
    RunningProcess(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment);
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    ~RunningProcess();

    // Reads until standard output holds `count` line feeds, the process closes its output, or the
    // wait gives up; returns standard output so far.
    std::string readOutputLines(std::size_t count, int quietLimitMs = 10000);
    // Sends `number` to the process if it still runs.
    void signal(int number);
    // Kills the process if it still runs, then collects the rest of its output and its status.
    ProcessResult kill();
    // Waits for the process to end by itself (killing it if the wait gives up) and collects all.
    ProcessResult wait(int quietLimitMs = 10000);

private:
    void start(const std::vector<std::string>& argv, const std::vector<std::string>* environment);
    // Reads what is ready within `timeoutMs`; false when nothing came and nothing closed.
    bool readSome(int timeoutMs);
    ProcessResult reap();

    int pid_ = -1;
    int outputFd_ = -1;
    int errorFd_ = -1;
    std::string standardOutput_;
    std::string standardError_;
};

}  // namespace kiv::testing
