/*
 * Tracks the toplevel windows a Wayland compositor announces through the wlroots foreign-toplevel
 * protocol, and asks it to activate one. bind() attaches the manager's listener and makes a round
 * trip, during which onToplevel creates an entry for each window and the handle events fill it in.
 * Events run only while the connection dispatches, so list() makes another round trip before it
 * reads the entries. activate() looks up a handle among the entries as they were last updated.
 */
#include "KivMacHelper/platform/wayland/foreign_toplevels.h"

#include <algorithm>
#include <cstring>

#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace kiv::platform::wayland {

// One announced window. Its address is the listener data of its proxy, so entries are held by
// unique_ptr: the vector may grow or erase without moving them.
struct ForeignToplevels::Entry {
    OwnedProxy<zwlr_foreign_toplevel_handle_v1> proxy;
    // Events change `pending`; "done" makes it the description.
    Toplevel pending;
    // Empty until the first "done"; until then list() leaves the window out.
    std::optional<Toplevel> described;
    bool closed = false;
};

namespace {

// The highest version whose events we know.
constexpr std::uint32_t managerVersion = 3;

using Entries = std::vector<std::unique_ptr<ForeignToplevels::Entry>>;

ForeignToplevels::Entry& entryOf(void* data) {
    return *static_cast<ForeignToplevels::Entry*>(data);
}

void onTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    // Assigning a null pointer to a std::string is undefined, so null becomes an empty title.
    entryOf(data).pending.title = title != nullptr ? title : "";
}
void onAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    entryOf(data).pending.appId = appId != nullptr ? appId : "";
}
void onOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void onOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void onState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    // An array of 32-bit state values; unaligned reads for a hostile length.
    bool activated = false;
    const auto* bytes = static_cast<const char*>(states->data);
    // Stops before a partial value: with a size of 10, the values at 0 and 4 are read and the last
    // two bytes are ignored.
    for (std::size_t at = 0; at + sizeof(std::uint32_t) <= states->size;
         at += sizeof(std::uint32_t)) {
        std::uint32_t state = 0;
        std::memcpy(&state, bytes + at, sizeof(state));
        activated = activated || state == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    }
    // Each event carries the whole set of states, so an array without the activated state clears
    // the flag.
    entryOf(data).pending.activated = activated;
}
void onDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto& entry = entryOf(data);
    // Copied, not moved: later events bring only what changed, so `pending` must keep the rest.
    // After a new title alone, the next "done" still has the old app id.
    entry.described = entry.pending;
}
void onClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    // The proxy goes in list(), not inside its own event.
    entryOf(data).closed = true;
}
void onParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
// The order follows the protocol's events. The empty handlers are needed too, since libwayland
// aborts on an event whose listener slot is null.
const zwlr_foreign_toplevel_handle_v1_listener handleListener = {
    onTitle, onAppId, onOutputEnter, onOutputLeave, onState, onDone, onClosed, onParent};

void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                zwlr_foreign_toplevel_handle_v1* handle) {
    auto entry = std::make_unique<ForeignToplevels::Entry>();
    entry->proxy = ownProxy(handle, zwlr_foreign_toplevel_handle_v1_destroy);
    // The id names this window only while its proxy lives; after that it may be given to another
    // object.
    entry->pending.handle = wl_proxy_get_id(reinterpret_cast<wl_proxy*>(handle));
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, entry.get());
    static_cast<Entries*>(data)->push_back(std::move(entry));
}
void onFinished(void*, zwlr_foreign_toplevel_manager_v1*) {}
const zwlr_foreign_toplevel_manager_v1_listener managerListener = {onToplevel, onFinished};

// The manager has no destructor request: "stop" tells the compositor to send no more, and the
// proxy is then only forgotten here.
void stopManager(zwlr_foreign_toplevel_manager_v1* manager) {
    zwlr_foreign_toplevel_manager_v1_stop(manager);
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
}

}  // namespace

std::unique_ptr<ForeignToplevels> ForeignToplevels::bind(WaylandConnection& connection) {
    auto* manager = connection.bindAs<zwlr_foreign_toplevel_manager_v1>(
        zwlr_foreign_toplevel_manager_v1_interface, managerVersion);
    if (manager == nullptr) {
        return nullptr;
    }
    // The new object owns the manager from here on, so the failure return below also stops it.
    auto toplevels = std::make_unique<ForeignToplevels>(connection, manager);
    // The compositor announces every toplevel with its description right after the bind.
    if (!connection.roundtrip()) {
        return nullptr;
    }
    return toplevels;
}

ForeignToplevels::ForeignToplevels(WaylandConnection& connection,
                                   zwlr_foreign_toplevel_manager_v1* manager)
    : connection_(connection), manager_(ownProxy(manager, stopManager)) {
    // The listener keeps the address of `entries_`, so this object must stay where it was built.
    zwlr_foreign_toplevel_manager_v1_add_listener(manager, &managerListener, &entries_);
}

ForeignToplevels::~ForeignToplevels() {
    // The handles go before the manager, and the flush then sends the queued requests. The
    // connection is held by reference and must outlive this object.
    entries_.clear();
    manager_.reset();
    connection_.flush();
}

std::optional<std::vector<Toplevel>> ForeignToplevels::list() {
    // Brings closures and descriptions up to date. A failed round trip gives nullopt, which
    // differs from an empty list, meaning no windows.
    if (!connection_.roundtrip()) {
        return std::nullopt;
    }
    std::erase_if(entries_, [](const auto& entry) { return entry->closed; });
    std::vector<Toplevel> toplevels;
    for (const auto& entry : entries_) {
        // One still being described is not there yet.
        if (entry->described) {
            toplevels.push_back(*entry->described);
        }
    }
    return toplevels;
}

bool ForeignToplevels::activate(std::uint32_t handle) {
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [handle](const auto& e) {
        // A closed entry stays until the next list(), so it has to be skipped here.
        return !e->closed && e->pending.handle == handle;
    });
    if (entry == entries_.end() || connection_.seat() == nullptr) {
        return false;
    }
    zwlr_foreign_toplevel_handle_v1_activate((*entry)->proxy.get(), connection_.seat());
    // True means the request was sent, not that the compositor has activated the window.
    return connection_.flush();
}

}  // namespace kiv::platform::wayland
