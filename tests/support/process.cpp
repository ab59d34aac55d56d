/*
 * Runs programs for tests with their standard output and error captured through pipes, and finds
 * running processes by program and environment entry. Starting a process leaves its pid and the
 * pipes' read ends in the object. `wait`, `kill` and `readOutputLines` all gather output through
 * `readSome`, and `reap` then collects the exit status. A pid or descriptor of -1 means there is
 * nothing left to signal, read or close.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "KivMacHelper/platform/host/file_descriptor.h"

namespace kiv::testing {
namespace {

using FileDescriptor = platform::host::FileDescriptor;

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

void openPipe(Pipe& pipe) {
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the programs started; a write end left
    // open in one would hold back the end of file the reader waits for. The copies `dup2` makes do
    // not carry the flag, so the child keeps its output.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv) {
    return RunningProcess(argv).wait();
}

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) {
    return RunningProcess(argv, environment).wait();
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv) {
    start(argv, nullptr);
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv,
                               const std::vector<std::string>& environment) {
    start(argv, &environment);
}

// A null `environment` lets the child inherit this process's; any other replaces it whole, so an
// empty list means no variables at all. `argv[0]` must be a path, as no search of PATH is made.
void RunningProcess::start(const std::vector<std::string>& argv,
                           const std::vector<std::string>* environment) {
    // Built before fork: the child only execs.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> variables;
    if (environment != nullptr) {
        for (const auto& v : *environment) {
            variables.push_back(const_cast<char*>(v.c_str()));
        }
        variables.push_back(nullptr);
    }
    Pipe out;
    Pipe err;
    openPipe(out);
    openPipe(err);
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // A process that aborts on purpose leaves no core file behind.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::dup2(out.write.get(), STDOUT_FILENO);
        ::dup2(err.write.get(), STDERR_FILENO);
        // Reading standard input gives end of file at once instead of waiting on the test's own
        // input.
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        // Exec returns only on failure, and the child then leaves with 127, so a program that
        // cannot be started shows as an exit status, not as an exception.
        if (environment != nullptr) {
            ::execve(args[0], args.data(), variables.data());
        } else {
            ::execv(args[0], args.data());
        }
        ::_exit(127);
    }
    pid_ = pid;
    outputFd_ = out.read.release();
    errorFd_ = err.read.release();
}

// A process not yet reaped is killed and waited for, so that none outlives its test or stays a
// zombie.
RunningProcess::~RunningProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {outputFd_, errorFd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// Takes at most one chunk from each stream and returns false when nothing came in time or polling
// failed. Reaching the end of a stream also returns true, so callers must look at the descriptors
// to know when to stop.
bool RunningProcess::readSome(int timeoutMs) {
    std::array<pollfd, 2> fds = {{{outputFd_, POLLIN, 0}, {errorFd_, POLLIN, 0}}};
    // Points at the members, so that closing a stream sets them to -1; `poll` skips negative
    // descriptors and the callers' loops end.
    const std::array<int*, 2> owned = {&outputFd_, &errorFd_};
    const std::array<std::string*, 2> sinks = {&standardOutput_, &standardError_};
    int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    while (ready < 0 && errno == EINTR) {
        ready = ::poll(fds.data(), fds.size(), timeoutMs);
    }
    if (ready <= 0) {
        return false;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
            ::close(fds[i].fd);
            *owned[i] = -1;
        }
    }
    return true;
}

// Counts the line feeds of all output since the start, not since the last call, and returns all of
// it, which may be more than `count` lines. Standard error is drained meanwhile, so the child
// cannot block on a full pipe.
std::string RunningProcess::readOutputLines(std::size_t count, int quietLimitMs) {
    while (outputFd_ >= 0 && static_cast<std::size_t>(std::count(
                                 standardOutput_.begin(), standardOutput_.end(), '\n')) < count) {
        if (!readSome(quietLimitMs)) {
            break;
        }
    }
    return standardOutput_;
}

void RunningProcess::signal(int number) {
    // The check matters: `kill` with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        ::kill(pid_, number);
    }
}

ProcessResult RunningProcess::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
    return wait();
}

// The limit is on silence, not on the whole run: each arrival on either stream starts it anew.
// When it passes, the process is killed.
ProcessResult RunningProcess::wait(int quietLimitMs) {
    while (outputFd_ >= 0 || errorFd_ >= 0) {
        if (!readSome(quietLimitMs)) {
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
            }
            break;
        }
    }
    return reap();
}

ProcessResult RunningProcess::reap() {
    ProcessResult result;
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // From here the system may reuse the number, so it must not be signalled again.
        pid_ = -1;
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.standardOutput = standardOutput_;
    result.standardError = standardError_;
    return result;
}

namespace {

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<ProcessImage> processImages(const std::string& program,
                                        const std::string& environmentEntry) {
    std::vector<ProcessImage> images;
    std::error_code error;
    // The "exe" links name the resolved file, so the program's path must have its own symbolic
    // links resolved to compare equal.
    const auto wanted = std::filesystem::canonical(program, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code gone;
        if (std::filesystem::read_symlink(entry.path() / "exe", gone) != wanted) {
            continue;
        }
        ProcessImage image{std::stoi(name), fileBytes(entry.path() / "cmdline"),
                           fileBytes(entry.path() / "environ")};
        // Entries in "environ" each end in a NUL. Putting one in front as well lets the first
        // entry match, and only whole entries do: "A=1" is found in neither "AA=1" nor "A=10".
        const std::string nul(1, '\0');
        if ((nul + image.environment).find(nul + environmentEntry + nul) != std::string::npos) {
            images.push_back(std::move(image));
        }
    }
    return images;
}

}  // namespace kiv::testing
