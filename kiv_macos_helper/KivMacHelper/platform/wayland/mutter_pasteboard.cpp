#include "KivMacHelper/platform/wayland/mutter_pasteboard.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string_view>

#include "KivMacHelper/platform/host/detached_process.h"
#include "KivMacHelper/platform/wayland/mutter_remote_desktop.h"

namespace kiv::platform::wayland {
namespace {

// How long the caller waits for the holder to confirm; only a wedged compositor takes that long.
constexpr std::chrono::milliseconds confirmTimeout{15000};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

const std::string* bytesOf(const host::PasteboardContents& contents, const std::string& mimeType) {
    for (const auto& [format, bytes] : contents.formats) {
        if (format == mimeType) {
            return &bytes;
        }
    }
    return nullptr;
}

// The holder's life after detaching; returns its exit status. A reader that goes away shows up
// as a failed write, not as SIGPIPE.
int holdSelection(const host::PasteboardContents& contents, host::ReadinessReport& report) {
    std::signal(SIGPIPE, SIG_IGN);
    const auto session = MutterRemoteDesktop::start();
    std::vector<std::string> mimeTypes;
    for (const auto& format : contents.formats) {
        mimeTypes.push_back(format.first);
    }
    if (!session || !session->offerSelection(mimeTypes)) {
        report.refused();
        return 1;
    }
    report.ready();
    while (const auto transfer = session->nextTransfer()) {
        const std::string* bytes = bytesOf(contents, transfer->mimeType);
        bool written = false;
        if (bytes != nullptr) {
            // Closed before the word that it is done: the reader reads up to the end.
            const host::FileDescriptor target = session->transferTarget(*transfer);
            written = target.valid() && writeAll(target.get(), *bytes);
        }
        session->finishTransfer(*transfer, written);
    }
    return 0;
}

}  // namespace

MutterPasteboard::MutterPasteboard()
    : CollectedPasteboard({"text/plain;charset=utf-8", "text/plain"}, publishThroughRemoteDesktop) {
}

bool publishThroughRemoteDesktop(const host::PasteboardContents& contents) {
    return host::startDetachedProcess(
               [&](host::ReadinessReport& report) { return holdSelection(contents, report); },
               confirmTimeout) > 0;
}

}  // namespace kiv::platform::wayland
