#include "KivMacHelper/platform/wayland/wayland_connection.h"

#include <algorithm>
#include <cstdlib>

namespace kiv::platform::wayland {
namespace {

constexpr std::uint32_t seatVersion = 5;
constexpr std::uint32_t outputVersion = 2;

void onSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    *static_cast<std::uint32_t*>(data) = capabilities;
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {onSeatCapabilities, onSeatName};

void onOutputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                      std::int32_t, std::int32_t, const char*, const char*, std::int32_t) {
    auto* output = static_cast<Output*>(data);
    output->frame.origin = {static_cast<double>(x), static_cast<double>(y)};
}
void onOutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                  std::int32_t height, std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        auto* output = static_cast<Output*>(data);
        output->modeWidth = width;
        output->modeHeight = height;
    }
}
void onOutputDone(void* data, wl_output*) {
    auto* output = static_cast<Output*>(data);
    const double scale = std::max(output->scale, 1);
    output->frame.size = {output->modeWidth / scale, output->modeHeight / scale};
}
void onOutputScale(void* data, wl_output*, std::int32_t factor) {
    static_cast<Output*>(data)->scale = factor;
}
void onOutputName(void*, wl_output*, const char*) {}
void onOutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {onOutputGeometry, onOutputMode,
                                           onOutputDone,     onOutputScale,
                                           onOutputName,     onOutputDescription};

void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    static_cast<std::vector<Global>*>(data)->push_back({name, interface, version});
}
void onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    std::erase_if(*static_cast<std::vector<Global>*>(data),
                  [name](const Global& global) { return global.name == name; });
}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

}  // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::connect() {
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (socket == nullptr || *socket == '\0') {
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    auto connection = std::make_unique<WaylandConnection>(display);
    if (!connection->roundtrip()) {
        return nullptr;
    }
    connection->bindSeatAndOutputs();
    if (!connection->roundtrip()) {
        return nullptr;
    }
    connection->capabilitiesAtStart_ = connection->seatCapabilities_;
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display)
    : display_(display), registry_(ownProxy(wl_display_get_registry(display), wl_registry_destroy)) {
    wl_registry_add_listener(registry_.get(), &registryListener, &globals_);
}

WaylandConnection::~WaylandConnection() {
    for (const auto& output : outputs_) {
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
    return wl_registry_bind(registry_.get(), offered->name, &interface,
                            std::min({offered->version, maxVersion,
                                      static_cast<std::uint32_t>(interface.version)}));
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
        output->proxy = static_cast<wl_output*>(wl_registry_bind(
            registry_.get(), offered.name, &wl_output_interface,
            std::min(offered.version, outputVersion)));
        wl_output_add_listener(output->proxy, &outputListener, output.get());
        outputs_.push_back(std::move(output));
    }
}

Rect WaylandConnection::layout() const {
    if (outputs_.empty()) {
        return {};
    }
    double left = outputs_.front()->frame.origin.x;
    double top = outputs_.front()->frame.origin.y;
    double right = left + outputs_.front()->frame.size.width;
    double bottom = top + outputs_.front()->frame.size.height;
    for (const auto& output : outputs_) {
        left = std::min(left, output->frame.origin.x);
        top = std::min(top, output->frame.origin.y);
        right = std::max(right, output->frame.origin.x + output->frame.size.width);
        bottom = std::max(bottom, output->frame.origin.y + output->frame.size.height);
    }
    return {{left, top}, {right - left, bottom - top}};
}

std::int32_t WaylandConnection::largestScale() const {
    std::int32_t largest = 0;
    for (const auto& output : outputs_) {
        largest = std::max(largest, output->scale);
    }
    return largest;
}

bool WaylandConnection::roundtrip() {
    return wl_display_roundtrip(display_) >= 0;
}

bool WaylandConnection::flush() {
    return wl_display_flush(display_) >= 0;
}

}  // namespace kiv::platform::wayland
