/*
 * Tells X clients from others by window uuid, looking first in a per-object map and then asking
 * KWin over a lazily opened session bus.
 */
#include "KivMacHelper/platform/wayland/kwin_window_kinds.h"

namespace kiv::platform::wayland {

std::optional<bool> isXClientByWindowInfo(atspi::Reply info) {
    const auto machine = std::move(info).ofType("a{sv}").stringOption("clientMachine");
    // An empty string still counts as an answer: "localhost" gives true, "" gives false, and only
    // a missing entry gives nothing.
    return machine ? std::optional(!machine->empty()) : std::nullopt;
}

std::optional<bool> KwinWindowKinds::isXClient(const std::string& uuid) {
    if (uuid.empty()) {
        return std::nullopt;
    }
    if (const auto found = known_.find(uuid); found != known_.end()) {
        return found->second;
    }
    if (!busLookedUp_) {
        // Set before connecting, so a failed connection is not retried for this object's lifetime.
        busLookedUp_ = true;
        bus_ = atspi::SessionBus::connect();
    }
    if (!bus_) {
        return std::nullopt;
    }
    const auto xClient = isXClientByWindowInfo(
        bus_->call("org.kde.KWin", "/KWin", "org.kde.KWin", "getWindowInfo", "s", uuid.c_str()));
    // No answer is left uncached, so a later call for the same uuid asks again.
    if (xClient) {
        known_.emplace(uuid, *xClient);
    }
    return xClient;
}

}  // namespace kiv::platform::wayland
