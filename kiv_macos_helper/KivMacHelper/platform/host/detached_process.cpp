#include "KivMacHelper/platform/host/detached_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "KivMacHelper/platform/host/file_descriptor.h"

namespace kiv::platform::host {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char readyStatus = 'o';
constexpr char refusedStatus = 'r';

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

struct ReadResult {
    std::size_t count = 0;
    bool timedOut = false;
};

// Reads up to `size` bytes, stopping early at end of file, on an error, or at `deadline`.
ReadResult readUntil(int fd, char* out, std::size_t size, SteadyClock::time_point deadline) {
    ReadResult result;
    while (result.count < size) {
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (remaining <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(remaining));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::read(fd, out + result.count, size - result.count);
        if (n == 0 || (n < 0 && errno != EINTR)) {
            break;
        }
        if (n > 0) {
            result.count += static_cast<std::size_t>(n);
        }
    }
    return result;
}

void closeDescriptorsFrom(unsigned int first, unsigned int last) {
    if (first > last) {
        return;
    }
    if (::close_range(first, last, 0) == 0) {
        return;
    }
    // Kernels before 5.9 lack close_range.
    rlimit limit{};
    unsigned int end = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        end = static_cast<unsigned int>(std::min<rlim_t>(limit.rlim_cur, end));
    }
    for (unsigned int fd = first; fd <= last && fd < end; ++fd) {
        ::close(static_cast<int>(fd));
    }
}

// Cuts the owner loose from the caller: default signal handling (the caller's handlers are its
// code, not ours), no working directory pinned, stdio on /dev/null, every inherited descriptor
// closed so the caller's pipes see end of file. Returns the descriptor `reportFd` now lives at, or
// -1.
int detachFromCaller(int reportFd) {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            std::signal(signal, SIG_DFL);
        }
    }
    // A closed report pipe or X socket shows up as an error from write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir("/") != 0) {
        // Staying in the caller's directory is harmless.
    }

    // Above stdio, in case the caller ran with some of 0-2 closed and the pipe landed there.
    const int kept = ::fcntl(reportFd, F_DUPFD_CLOEXEC, 3);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (kept < 0 || devNull < 0) {
        return -1;
    }
    for (int stdio = 0; stdio <= 2; ++stdio) {
        if (::dup2(devNull, stdio) < 0) {
            return -1;
        }
    }
    closeDescriptorsFrom(3, static_cast<unsigned int>(kept) - 1);
    closeDescriptorsFrom(static_cast<unsigned int>(kept) + 1, ~0U);
    return kept;
}

[[noreturn]] void runDetached(const DetachedMain& main, int reportFd) {
    // First, so that the caller can end this process should it never get further.
    const pid_t self = ::getpid();
    writeAll(reportFd, &self, sizeof self);
    ReadinessReport report(detachFromCaller(reportFd));
    const int status = main(report);
    // _exit: the caller's atexit handlers and stdio buffers are not this process's to run.
    ::_exit(status);
}

}  // namespace

ReadinessReport::~ReadinessReport() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void ReadinessReport::ready() {
    send(readyStatus);
}

void ReadinessReport::refused() {
    send(refusedStatus);
}

void ReadinessReport::send(char status) {
    if (fd_ >= 0) {
        writeAll(fd_, &status, 1);
        ::close(fd_);
        fd_ = -1;
    }
}

pid_t startDetachedProcess(const DetachedMain& main, std::chrono::milliseconds confirmTimeout) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    const FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);
    const pid_t intermediate = ::fork();
    if (intermediate < 0) {
        return -1;
    }
    if (intermediate == 0) {
        // A new session without a terminal; the second fork makes the process an orphan that can
        // never acquire one, and that the caller need not reap.
        ::setsid();
        const pid_t detached = ::fork();
        if (detached == 0) {
            runDetached(main, writeEnd.get());
        }
        ::_exit(detached < 0 ? 1 : 0);
    }
    writeEnd.reset();
    while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }

    char message[sizeof(pid_t) + 1];
    const auto deadline = SteadyClock::now() + confirmTimeout;
    const ReadResult reply = readUntil(readEnd.get(), message, sizeof message, deadline);
    if (reply.count < sizeof(pid_t)) {
        return -1;
    }
    pid_t owner = -1;
    std::memcpy(&owner, message, sizeof owner);
    if (reply.count == sizeof message && message[sizeof(pid_t)] == readyStatus) {
        // The process closes its end right after confirming; waiting for that means that on return
        // it holds nothing at all of the caller's.
        char extra = 0;
        readUntil(readEnd.get(), &extra, 1, deadline);
        return owner;
    }
    if (reply.timedOut) {
        // Still holding its end of the pipe, so still alive under that id: it must not live on.
        ::kill(owner, SIGKILL);
    }
    return -1;
}

}  // namespace kiv::platform::host
