#include "KivMacHelper/platform/host/host_platform.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "KivMacHelper/platform/host/run_control.h"

namespace kiv::platform::host {
namespace {

// One write(2) for the bytes; only a short write or an interrupted call makes a second one, so
// that nothing is lost when a pipe takes less than was offered.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Any other error ends the loop with the rest unwritten, and the caller gets no sign
            // of it.
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

class NoDesktopElement final : public ElementRef {};

}  // namespace

double SystemClock::now() {
    // This clock never runs backwards, but its epoch is unspecified, so only the difference
    // between two readings means anything.
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceStart).count();
}

void SystemClock::sleep(double seconds) {
    if (!(seconds > 0)) {
        return;
    }
    timespec left{};
    left.tv_sec = static_cast<time_t>(seconds);
    left.tv_nsec = static_cast<long>((seconds - static_cast<double>(left.tv_sec)) * 1e9);
    // Only the held stop signals have handlers, so an interrupted sleep is a request to stop.
    while (nanosleep(&left, &left) != 0 && errno == EINTR && !stopSignalPending()) {
    }
}

void FileDescriptorConsole::writeStandardOutput(std::string_view bytes) {
    writeAll(STDOUT_FILENO, bytes);
}

void FileDescriptorConsole::writeStandardError(std::string_view bytes) {
    writeAll(STDERR_FILENO, bytes);
}

Element NoDesktopAccessibility::createSystemWideElement() {
    // A real, empty object and not null, so the caller has an element to pass to the queries
    // below.
    return std::make_shared<const NoDesktopElement>();
}

AttributeResult NoDesktopAccessibility::copyAttributeValue(const Element&, std::string_view) {
    return {axCannotComplete, {}};
}

AttributeResult NoDesktopAccessibility::copyParameterizedAttributeValue(const Element&,
                                                                        std::string_view,
                                                                        const AttributeValue&) {
    return {axCannotComplete, {}};
}

AXError NoDesktopAccessibility::setAttributeValue(const Element&, std::string_view,
                                                  const AttributeValue&) {
    return axCannotComplete;
}

SettableResult NoDesktopAccessibility::isAttributeSettable(const Element&, std::string_view) {
    return {axCannotComplete, false};
}

}  // namespace kiv::platform::host
