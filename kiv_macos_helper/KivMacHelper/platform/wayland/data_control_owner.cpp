#include "KivMacHelper/platform/wayland/data_control_owner.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <wlr-data-control-unstable-v1-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "KivMacHelper/platform/host/detached_process.h"
#include "KivMacHelper/platform/host/file_descriptor.h"
#include "KivMacHelper/platform/wayland/wayland_connection.h"

namespace kiv::platform::wayland {
namespace {

using Clock = std::chrono::steady_clock;

// Version 2 adds the primary selection, which is not ours to hold.
constexpr std::uint32_t managerVersion = 1;
// How long the caller waits for the owner to confirm; only a wedged compositor takes that long.
constexpr std::chrono::milliseconds confirmTimeout{15000};
// A transfer whose reader stops reading is dropped after this long.
constexpr std::chrono::milliseconds staleTransferTimeout{30000};
// One write's worth; a pipe takes 64 KiB at a time by default.
constexpr std::size_t writeChunk = 64 * 1024;

// The bytes of one format, going down the pipe a reader handed over with `send`.
struct Transfer {
    host::FileDescriptor fd;
    std::string_view bytes;
    std::size_t offset = 0;
    Clock::time_point lastActivity;
};

enum class WriteResult { more, done, failed };

// Writes what the pipe takes now. The pipe is non-blocking, so a reader that stops reading holds
// up nobody else; one that has gone shows up as EPIPE (SIGPIPE is ignored in the owner process).
WriteResult writeSome(Transfer& transfer) {
    while (transfer.offset < transfer.bytes.size()) {
        const std::size_t size = std::min(writeChunk, transfer.bytes.size() - transfer.offset);
        const ssize_t written =
            ::write(transfer.fd.get(), transfer.bytes.data() + transfer.offset, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK ? WriteResult::more
                                                           : WriteResult::failed;
        }
        transfer.offset += static_cast<std::size_t>(written);
        transfer.lastActivity = Clock::now();
    }
    return WriteResult::done;
}

class SelectionOwner {
public:
    SelectionOwner(WaylandConnection& connection, const PasteboardContents& contents)
        : connection_(connection) {
        for (const auto& offered : contents.formats) {
            const bool known =
                std::any_of(formats_.begin(), formats_.end(),
                            [&](const Format& format) { return format.name == offered.first; });
            if (!known) {
                formats_.push_back({offered.first, offered.second});
            }
        }
    }
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    // Sets the seat's selection to our source; false when the compositor offers no data control
    // or no seat, or when the selection was taken over before the compositor had confirmed it.
    bool acquire() {
        manager_ = ownProxy(connection_.bindAs<zwlr_data_control_manager_v1>(
                                zwlr_data_control_manager_v1_interface, managerVersion),
                            zwlr_data_control_manager_v1_destroy);
        if (!manager_ || connection_.seat() == nullptr) {
            return false;
        }
        device_ = ownProxy(
            zwlr_data_control_manager_v1_get_data_device(manager_.get(), connection_.seat()),
            zwlr_data_control_device_v1_destroy);
        zwlr_data_control_device_v1_add_listener(device_.get(), &deviceListener, this);
        source_ = ownProxy(zwlr_data_control_manager_v1_create_data_source(manager_.get()),
                           zwlr_data_control_source_v1_destroy);
        zwlr_data_control_source_v1_add_listener(source_.get(), &sourceListener, this);
        for (const Format& format : formats_) {
            zwlr_data_control_source_v1_offer(source_.get(), format.name.c_str());
        }
        zwlr_data_control_device_v1_set_selection(device_.get(), source_.get());
        return connection_.roundtrip() && !lost_;
    }

    // Returns once the selection is lost and every transfer begun before has ended, or once the
    // connection breaks.
    void serve() {
        wl_display* display = connection_.display();
        const int displayFd = wl_display_get_fd(display);
        std::vector<pollfd> entries;
        while (true) {
            while (wl_display_prepare_read(display) != 0) {
                if (wl_display_dispatch_pending(display) < 0) {
                    return;
                }
            }
            // Requests (the offers' destroy) may not all fit into the socket at once.
            short displayEvents = POLLIN;
            if (wl_display_flush(display) < 0) {
                if (errno != EAGAIN) {
                    wl_display_cancel_read(display);
                    return;
                }
                displayEvents |= POLLOUT;
            }
            if (lost_ && transfers_.empty()) {
                wl_display_cancel_read(display);
                return;
            }
            entries.assign(1, pollfd{displayFd, displayEvents, 0});
            for (const Transfer& transfer : transfers_) {
                entries.push_back({transfer.fd.get(), POLLOUT, 0});
            }
            const int ready = ::poll(entries.data(), entries.size(), pollTimeoutMs());
            if (ready < 0 && errno != EINTR) {
                wl_display_cancel_read(display);
                return;
            }
            if (ready > 0 && (entries.front().revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
                if (wl_display_read_events(display) < 0) {
                    return;
                }
            } else {
                wl_display_cancel_read(display);
            }
            if (wl_display_dispatch_pending(display) < 0) {
                return;
            }
            // Every transfer gets its turn: one whose pipe is full only answers EAGAIN.
            std::erase_if(transfers_, [](Transfer& transfer) {
                return writeSome(transfer) != WriteResult::more;
            });
            dropStaleTransfers();
        }
    }

private:
    struct Format {
        std::string name;
        std::string_view bytes;
    };

    static void onSend(void* data, zwlr_data_control_source_v1*, const char* mimeType,
                       std::int32_t fd) {
        auto& owner = *static_cast<SelectionOwner*>(data);
        host::FileDescriptor pipe(fd);
        const auto format =
            std::find_if(owner.formats_.begin(), owner.formats_.end(),
                         [&](const Format& candidate) { return candidate.name == mimeType; });
        // A type we never offered: closing the pipe gives the reader nothing.
        if (format == owner.formats_.end()) {
            return;
        }
        const int flags = ::fcntl(pipe.get(), F_GETFL);
        if (flags < 0 || ::fcntl(pipe.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
            return;
        }
        owner.transfers_.push_back({std::move(pipe), format->bytes, 0, Clock::now()});
    }

    static void onCancelled(void* data, zwlr_data_control_source_v1*) {
        static_cast<SelectionOwner*>(data)->lost_ = true;
    }

    // Each new selection, ours included, arrives as an offer; only the current one is kept.
    static void onDataOffer(void* data, zwlr_data_control_device_v1*,
                            zwlr_data_control_offer_v1* offer) {
        static_cast<SelectionOwner*>(data)->offers_.push_back(
            ownProxy(offer, zwlr_data_control_offer_v1_destroy));
    }

    static void onSelection(void* data, zwlr_data_control_device_v1*,
                            zwlr_data_control_offer_v1* current) {
        std::erase_if(static_cast<SelectionOwner*>(data)->offers_,
                      [current](const OwnedProxy<zwlr_data_control_offer_v1>& offer) {
                          return offer.get() != current;
                      });
    }

    // The device is no longer valid, e.g. its seat has gone: the selection cannot be held.
    static void onFinished(void* data, zwlr_data_control_device_v1*) {
        static_cast<SelectionOwner*>(data)->lost_ = true;
    }

    static void onPrimarySelection(void*, zwlr_data_control_device_v1*,
                                   zwlr_data_control_offer_v1*) {}

    static constexpr zwlr_data_control_source_v1_listener sourceListener = {onSend, onCancelled};
    static constexpr zwlr_data_control_device_v1_listener deviceListener = {
        onDataOffer, onSelection, onFinished, onPrimarySelection};

    void dropStaleTransfers() {
        const auto now = Clock::now();
        std::erase_if(transfers_, [now](const Transfer& transfer) {
            return now - transfer.lastActivity >= staleTransferTimeout;
        });
    }

    int pollTimeoutMs() const {
        if (transfers_.empty()) {
            return -1;
        }
        auto oldest = transfers_.front().lastActivity;
        for (const Transfer& transfer : transfers_) {
            oldest = std::min(oldest, transfer.lastActivity);
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
            oldest + staleTransferTimeout - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
    }

    WaylandConnection& connection_;
    std::vector<Format> formats_;
    OwnedProxy<zwlr_data_control_manager_v1> manager_;
    OwnedProxy<zwlr_data_control_device_v1> device_;
    OwnedProxy<zwlr_data_control_source_v1> source_;
    std::vector<OwnedProxy<zwlr_data_control_offer_v1>> offers_;
    std::vector<Transfer> transfers_;
    bool lost_ = false;
};

// The owner process's life after detaching; returns its exit status. The connection is its own:
// one inherited from the caller would share its socket and its protocol state.
int serveSelection(const PasteboardContents& contents, host::ReadinessReport& report) {
    const auto connection = WaylandConnection::connect();
    if (connection == nullptr) {
        report.refused();
        return 1;
    }
    SelectionOwner owner(*connection, contents);
    if (!owner.acquire()) {
        report.refused();
        return 1;
    }
    report.ready();
    owner.serve();
    return 0;
}

}  // namespace

namespace detail {

pid_t startPasteboardOwner(const PasteboardContents& contents) {
    return host::startDetachedProcess(
        [&](host::ReadinessReport& report) { return serveSelection(contents, report); },
        confirmTimeout);
}

}  // namespace detail

bool publishPasteboard(const PasteboardContents& contents) {
    return detail::startPasteboardOwner(contents) > 0;
}

}  // namespace kiv::platform::wayland
