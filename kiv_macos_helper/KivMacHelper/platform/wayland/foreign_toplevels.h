#pragma once
// The compositor's list of toplevel windows of every client (zwlr_foreign_toplevel_manager_v1,
// offered by wlroots compositors): each one's app id, title and whether it is the activated one,
// and the request to activate one. The list says nothing of processes or places on the screen.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/wayland/wayland_connection.h"

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace kiv::platform::wayland {

// One toplevel as of the compositor's last complete description of it.
struct Toplevel {
    // Stands for the toplevel in activate() for as long as this list lives.
    std::uint32_t handle = 0;
    std::string appId;  // empty when the client set none
    std::string title;
    bool activated = false;
    bool operator==(const Toplevel&) const = default;
};

class ForeignToplevels {
public:
    // Binds the manager and reads the current list; nothing when the compositor does not offer
    // the manager or the connection breaks.
    static std::unique_ptr<ForeignToplevels> bind(WaylandConnection& connection);
    ~ForeignToplevels();
    ForeignToplevels(const ForeignToplevels&) = delete;
    ForeignToplevels& operator=(const ForeignToplevels&) = delete;

    // The toplevels in the order the compositor announced them, after a round trip that brings in
    // every change so far; nothing once the connection is broken.
    std::optional<std::vector<Toplevel>> list();
    // Asks the compositor to activate a toplevel for the connection's seat. False when there is
    // no such toplevel (any more), no seat, or the request cannot be sent; whether the compositor
    // complied shows in the next list().
    bool activate(std::uint32_t handle);

    struct Entry;  // one toplevel's proxy and what the compositor said of it

    // Made by bind() only.
    ForeignToplevels(WaylandConnection& connection, zwlr_foreign_toplevel_manager_v1* manager);

private:
    WaylandConnection& connection_;
    OwnedProxy<zwlr_foreign_toplevel_manager_v1> manager_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace kiv::platform::wayland
