#include "KivMacHelper/platform/wayland/wayland_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace kiv::platform::wayland {
namespace {

constexpr std::uint32_t seatVersion = 5;
constexpr std::uint32_t outputVersion = 2;
constexpr std::uint32_t outputManagerVersion = 3;

// Each announcement carries the whole set, so it replaces the old one: a keyboard that is
// unplugged clears its bit.
void onSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    *static_cast<std::uint32_t*>(data) = capabilities;
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {onSeatCapabilities, onSeatName};

OutputReport& reportOf(void* data) {
    return static_cast<Output*>(data)->report;
}

void onOutputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                      std::int32_t, std::int32_t, const char*, const char*, std::int32_t) {
    reportOf(data).geometryOrigin = {static_cast<double>(x), static_cast<double>(y)};
}
void onOutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                  std::int32_t height, std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        reportOf(data).modeWidth = width;
        reportOf(data).modeHeight = height;
    }
}
void onOutputDone(void*, wl_output*) {}
void onOutputScale(void* data, wl_output*, std::int32_t factor) {
    reportOf(data).scale = factor;
}
void onOutputName(void*, wl_output*, const char*) {}
void onOutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {onOutputGeometry, onOutputMode, onOutputDone,
                                           onOutputScale,    onOutputName, onOutputDescription};

// Every value is read after a round trip, so no event needs to wait for a done.
void onLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    reportOf(data).logicalPosition = Point{static_cast<double>(x), static_cast<double>(y)};
}
void onLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    reportOf(data).logicalSize = Size{static_cast<double>(width), static_cast<double>(height)};
}
void onLogicalDone(void*, zxdg_output_v1*) {}
void onLogicalName(void*, zxdg_output_v1*, const char*) {}
void onLogicalDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener logicalListener = {onLogicalPosition, onLogicalSize, onLogicalDone,
                                                 onLogicalName, onLogicalDescription};

void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    static_cast<std::vector<Global>*>(data)->push_back({name, interface, version});
}
// The number is the one the registry announced the global with, so one of several outputs can be
// told from the others, which share its interface.
void onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    std::erase_if(*static_cast<std::vector<Global>*>(data),
                  [name](const Global& global) { return global.name == name; });
}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

void onSyncDone(void* data, wl_callback*, std::uint32_t) {
    *static_cast<bool*>(data) = true;
}
const wl_callback_listener syncListener = {onSyncDone};

}  // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::connect() {
    // With the variable unset, wl_display_connect(nullptr) would try the default socket wayland-0,
    // so that case ends here.
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (socket == nullptr || *socket == '\0') {
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    // The object owns the display from here on: each early return below disconnects through the
    // destructor.
    auto connection = std::make_unique<WaylandConnection>(display);
    if (!connection->roundtrip()) {
        return nullptr;
    }
    // Needs the globals that the first round trip brought; the second one then delivers the events
    // of the objects bound here.
    connection->bindSeatAndOutputs();
    if (!connection->roundtrip()) {
        return nullptr;
    }
    connection->capabilitiesAtStart_ = connection->seatCapabilities_;
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display, int quietLimitMs)
    : display_(display),
      quietLimitMs_(quietLimitMs),
      registry_(ownProxy(wl_display_get_registry(display), wl_registry_destroy)) {
    wl_registry_add_listener(registry_.get(), &registryListener, &globals_);
}

WaylandConnection::~WaylandConnection() {
    for (const auto& output : outputs_) {
        output->logical.reset();
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(output->proxy)) >=
            WL_OUTPUT_RELEASE_SINCE_VERSION) {
            wl_output_release(output->proxy);
        } else {
            wl_output_destroy(output->proxy);
        }
    }
    if (seat_ && wl_proxy_get_version(reinterpret_cast<wl_proxy*>(seat_.get())) >=
                     WL_SEAT_RELEASE_SINCE_VERSION) {
        wl_seat_release(seat_.release());
    }
    seat_.reset();
    registry_.reset();
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

std::optional<Global> WaylandConnection::global(std::string_view interface) const {
    const auto found = std::find_if(globals_.begin(), globals_.end(), [interface](const Global& g) {
        return g.interface == interface;
    });
    return found != globals_.end() ? std::optional(*found) : std::nullopt;
}

void* WaylandConnection::bind(const wl_interface& interface, std::uint32_t maxVersion) const {
    const auto offered = global(interface.name);
    if (!offered) {
        return nullptr;
    }
    return wl_registry_bind(
        registry_.get(), offered->name, &interface,
        std::min({offered->version, maxVersion, static_cast<std::uint32_t>(interface.version)}));
}

void WaylandConnection::bindSeatAndOutputs() {
    seat_ = ownProxy(bindAs<wl_seat>(wl_seat_interface, seatVersion), wl_seat_destroy);
    if (seat_) {
        wl_seat_add_listener(seat_.get(), &seatListener, &seatCapabilities_);
    }
    for (const Global& offered : globals_) {
        if (offered.interface != wl_output_interface.name) {
            continue;
        }
        auto output = std::make_unique<Output>();
        output->proxy = static_cast<wl_output*>(
            wl_registry_bind(registry_.get(), offered.name, &wl_output_interface,
                             std::min(offered.version, outputVersion)));
        wl_output_add_listener(output->proxy, &outputListener, output.get());
        outputs_.push_back(std::move(output));
    }
    bindLogicalOutputs();
}

// Without the compositor's xdg-output, the outputs' places are wl_output's own.
void WaylandConnection::bindLogicalOutputs() {
    const auto manager = ownProxy(
        bindAs<zxdg_output_manager_v1>(zxdg_output_manager_v1_interface, outputManagerVersion),
        zxdg_output_manager_v1_destroy);
    if (!manager) {
        return;
    }
    for (const auto& output : outputs_) {
        output->logical =
            ownProxy(zxdg_output_manager_v1_get_xdg_output(manager.get(), output->proxy),
                     zxdg_output_v1_destroy);
        zxdg_output_v1_add_listener(output->logical.get(), &logicalListener, output.get());
    }
}

std::vector<Rect> WaylandConnection::outputFrames() const {
    std::vector<Rect> frames;
    for (const auto& output : outputs_) {
        frames.push_back(logicalFrame(output->report));
    }
    return frames;
}

std::int32_t WaylandConnection::largestScale() const {
    std::int32_t largest = 0;
    for (const auto& output : outputs_) {
        largest = std::max(largest, output->report.scale);
    }
    return largest;
}

// wl_display_roundtrip, with the wait bounded by the quiet limit.
bool WaylandConnection::roundtrip() {
    bool done = false;
    const auto sync = ownProxy(wl_display_sync(display_), wl_callback_destroy);
    if (!sync) {
        return false;
    }
    wl_callback_add_listener(sync.get(), &syncListener, &done);
    while (!done) {
        if (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0) {
                return false;
            }
            continue;
        }
        const bool unsent = wl_display_flush(display_) < 0;
        if (unsent && errno != EAGAIN) {
            wl_display_cancel_read(display_);
            return false;
        }
        pollfd socket{wl_display_get_fd(display_),
                      static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
        const int ready = ::poll(&socket, 1, quietLimitMs_);
        if ((socket.revents & POLLIN) == 0) {
            wl_display_cancel_read(display_);
            // A signal the run holds (a stop request) cuts the poll short, and a socket that can
            // take more asks for the flush again: wait on. Silence or a hang-up ends the wait.
            const bool interrupted = ready < 0 && errno == EINTR;
            const bool writable =
                ready > 0 && (socket.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
            if (interrupted || writable) {
                continue;
            }
            return false;
        }
        if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
            return false;
        }
    }
    return true;
}

bool WaylandConnection::flush() {
    return wl_display_flush(display_) >= 0;
}

}  // namespace kiv::platform::wayland
