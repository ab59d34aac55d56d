#include "KivMacHelper/platform/host/run_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace kiv::platform::host {
namespace {

// Set by the handler, taken by the run: the one state a signal handler can share.
std::atomic<bool> stopSignalled{false};

void holdStop(int) {
    stopSignalled.store(true);
}

// A signal the host started us ignoring stays ignored, as a shell's background job expects.
void holdSignal(int signal) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction held {};
    held.sa_handler = holdStop;
    sigemptyset(&held.sa_mask);
    // Reads and writes carry on; sleeps and polls end early, which is what cuts a wait short.
    held.sa_flags = SA_RESTART;
    sigaction(signal, &held, nullptr);
}

constexpr double claimPollInterval = 0.01;

bool tryLock(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &whole) == 0;
}

// The claim's file, opened only when it is ours: in a folder others can write to, a file another
// user made (or a link planted there) is not a lock to trust.
FileDescriptor openClaimFile(const std::string& path) {
    FileDescriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat facts {};
    if (!file.valid() || fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
        facts.st_uid != getuid()) {
        return FileDescriptor();
    }
    return file;
}

std::string fileNamePart(const std::string& name) {
    std::string part;
    for (const char c : name.substr(0, 100)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        part += plain ? c : '_';
    }
    return part;
}

}  // namespace

bool stopSignalPending() {
    return stopSignalled.load();
}

std::string desktopClaimPath(const std::string& desktop) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp";
    return folder + "/kiv_macos_helper-" + std::to_string(getuid()) + "-" + fileNamePart(desktop) +
           ".lock";
}

void ProcessRunControl::holdStopSignals() {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        holdSignal(signal);
    }
}

bool ProcessRunControl::takeStopRequest() {
    return stopSignalled.exchange(false);
}

bool ProcessRunControl::claimDesktop(double seconds) {
    if (desktop_.empty() || claim_.valid()) {
        return true;
    }
    FileDescriptor file = openClaimFile(desktopClaimPath(desktop_));
    if (!file.valid()) {
        // Without a file of our own to lock, runs go on unserialised, as they would without it.
        return true;
    }
    const double deadline = clock_.now() + seconds;
    while (!tryLock(file.get())) {
        if (errno != EACCES && errno != EAGAIN) {
            // A file system that keeps no locks: unserialised, as without a file.
            return true;
        }
        if (clock_.now() >= deadline || stopSignalPending()) {
            return false;
        }
        clock_.sleep(claimPollInterval);
    }
    claim_ = std::move(file);
    return true;
}

}  // namespace kiv::platform::host
