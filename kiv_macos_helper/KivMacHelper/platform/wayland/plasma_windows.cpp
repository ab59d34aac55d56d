#include "KivMacHelper/platform/wayland/plasma_windows.h"

#include <algorithm>

#include "kde-plasma-window-management-client.h"

namespace kiv::platform::wayland {

// Lives on the heap behind a unique_ptr: the proxy's listener has this address as its data, and a
// vector that grows moves only the pointers.
struct PlasmaWindows::Entry {
    OwnedProxy<org_kde_plasma_window> proxy;
    // Events change `pending`; the first "initial state" makes it known, and after that every
    // change shows at once (the protocol has no frame of changes).
    PlasmaWindow pending;
    // Set by the initial state event and not cleared again; list() shows only entries that have
    // it.
    bool described = false;
    // Acted on in list(); until then settle() does not wait for the entry and activate() passes it
    // over.
    bool unmapped = false;
};

namespace {

// The highest version whose messages we know. KWin 5.27 offers 16.
constexpr std::uint32_t managerVersion = 18;
// Windows are announced with a uuid and asked for by it from these versions on.
constexpr std::uint32_t uuidAnnouncedVersion = 13;
constexpr std::uint32_t uuidRequestVersion = 12;

using Entries = std::vector<std::unique_ptr<PlasmaWindows::Entry>>;

PlasmaWindows::Entry& entryOf(void* data) {
    return *static_cast<PlasmaWindows::Entry*>(data);
}

// A null string becomes an empty one, since a std::string cannot be assigned from null.
void onTitle(void* data, org_kde_plasma_window*, const char* title) {
    entryOf(data).pending.title = title != nullptr ? title : "";
}
void onAppId(void* data, org_kde_plasma_window*, const char* appId) {
    entryOf(data).pending.appId = appId != nullptr ? appId : "";
}
void onState(void* data, org_kde_plasma_window*, std::uint32_t flags) {
    // Each event carries the whole set of state bits, so a missing bit means the window is no
    // longer active.
    entryOf(data).pending.active = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
}
// The handlers that do nothing still have to exist: libwayland aborts when an event arrives for a
// null listener slot.
void onVirtualDesktop(void*, org_kde_plasma_window*, std::int32_t) {}
void onIconName(void*, org_kde_plasma_window*, const char*) {}
void onUnmapped(void* data, org_kde_plasma_window*) {
    // The proxy goes in list(), not inside its own event.
    entryOf(data).unmapped = true;
}
void onInitialState(void* data, org_kde_plasma_window*) {
    entryOf(data).described = true;
}
void onParent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
void onGeometry(void* data, org_kde_plasma_window*, std::int32_t x, std::int32_t y,
                std::uint32_t width, std::uint32_t height) {
    entryOf(data).pending.frame = {{static_cast<double>(x), static_cast<double>(y)},
                                   {static_cast<double>(width), static_cast<double>(height)}};
}
void onIconChanged(void*, org_kde_plasma_window*) {}
void onPid(void* data, org_kde_plasma_window*, std::uint32_t pid) {
    entryOf(data).pending.pid = pid;
}
void onDesktopEntered(void*, org_kde_plasma_window*, const char*) {}
void onDesktopLeft(void*, org_kde_plasma_window*, const char*) {}
void onApplicationMenu(void*, org_kde_plasma_window*, const char*, const char*) {}
void onActivityEntered(void*, org_kde_plasma_window*, const char*) {}
void onActivityLeft(void*, org_kde_plasma_window*, const char*) {}
void onResourceName(void*, org_kde_plasma_window*, const char*) {}
void onClientGeometry(void* data, org_kde_plasma_window*, std::int32_t x, std::int32_t y,
                      std::uint32_t width, std::uint32_t height) {
    entryOf(data).pending.content = Rect{{static_cast<double>(x), static_cast<double>(y)},
                                         {static_cast<double>(width), static_cast<double>(height)}};
}
// The slots are matched to events by position, so their order must be the protocol's.
const org_kde_plasma_window_listener windowListener = {
    onTitle,        onAppId,          onState,         onVirtualDesktop,  onIconName,
    onUnmapped,     onInitialState,   onParent,        onGeometry,        onIconChanged,
    onPid,          onDesktopEntered, onDesktopLeft,   onApplicationMenu, onActivityEntered,
    onActivityLeft, onResourceName,   onClientGeometry};

void forgetWindow(org_kde_plasma_window* window) {
    org_kde_plasma_window_destroy(window);
}

void track(void* entries, org_kde_plasma_window* window, const char* uuid) {
    if (window == nullptr) {
        return;
    }
    auto entry = std::make_unique<PlasmaWindows::Entry>();
    entry->proxy = ownProxy(window, forgetWindow);
    entry->pending.handle = wl_proxy_get_id(reinterpret_cast<wl_proxy*>(window));
    entry->pending.uuid = uuid != nullptr ? uuid : "";
    org_kde_plasma_window_add_listener(window, &windowListener, entry.get());
    static_cast<Entries*>(entries)->push_back(std::move(entry));
}

void onShowDesktop(void*, org_kde_plasma_window_management*, std::uint32_t) {}
void onWindow(void* data, org_kde_plasma_window_management* proxy, std::uint32_t id) {
    // Older compositors announce a window by its number alone.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(proxy)) < uuidAnnouncedVersion) {
        track(data, org_kde_plasma_window_management_get_window(proxy, id), nullptr);
    }
}
void onStackingOrder(void*, org_kde_plasma_window_management*, wl_array*) {}
void onStackingOrderUuids(void*, org_kde_plasma_window_management*, const char*) {}
void onWindowWithUuid(void* data, org_kde_plasma_window_management* proxy, std::uint32_t,
                      const char* uuid) {
    if (uuid != nullptr &&
        wl_proxy_get_version(reinterpret_cast<wl_proxy*>(proxy)) >= uuidRequestVersion) {
        track(data, org_kde_plasma_window_management_get_window_by_uuid(proxy, uuid), uuid);
    }
}
void onStackingOrderChanged(void*, org_kde_plasma_window_management*) {}
const org_kde_plasma_window_management_listener managerListener = {
    onShowDesktop,        onWindow,         onStackingOrder,
    onStackingOrderUuids, onWindowWithUuid, onStackingOrderChanged};

// The manager has no destructor request: the proxy is only forgotten here.
void forgetManager(org_kde_plasma_window_management* manager) {
    org_kde_plasma_window_management_destroy(manager);
}

}  // namespace

std::unique_ptr<PlasmaWindows> PlasmaWindows::bind(WaylandConnection& connection) {
    auto* manager = connection.bindAs<org_kde_plasma_window_management>(
        org_kde_plasma_window_management_interface, managerVersion);
    if (manager == nullptr) {
        return nullptr;
    }
    // The constructor attaches the manager's listener, so this must come before the round trip:
    // events dispatched without a listener are lost.
    auto windows = std::make_unique<PlasmaWindows>(connection, manager);
    // The compositor announces every window right after the bind, and describes each one once
    // asked for it.
    if (!connection.roundtrip() || !windows->settle()) {
        return nullptr;
    }
    return windows;
}

PlasmaWindows::PlasmaWindows(WaylandConnection& connection,
                             org_kde_plasma_window_management* manager)
    : connection_(connection), manager_(ownProxy(manager, forgetManager)) {
    // The listener's data is the member itself, which ties the manager's events to this object's
    // address.
    org_kde_plasma_window_management_add_listener(manager, &managerListener, &entries_);
}

PlasmaWindows::~PlasmaWindows() {
    // Windows go before the manager that made them. Destroying proxies may only queue requests, so
    // the flush sends them out; the connection must therefore outlive this object.
    entries_.clear();
    manager_.reset();
    connection_.flush();
}

bool PlasmaWindows::settle() {
    // A window announced in the caller's round trip is asked for in its handler, and the first
    // trip here brings the description. The second serves windows announced during the first.
    // After that the answer is true even if one is still undescribed: false means only a broken
    // connection.
    for (int round = 0; round < 2; ++round) {
        const bool described = std::all_of(entries_.begin(), entries_.end(), [](const auto& e) {
            return e->described || e->unmapped;
        });
        if (described) {
            return true;
        }
        if (!connection_.roundtrip()) {
            return false;
        }
    }
    return true;
}

std::optional<std::vector<PlasmaWindow>> PlasmaWindows::list() {
    if (!connection_.roundtrip() || !settle()) {
        return std::nullopt;
    }
    // No event is being dispatched here, so the proxies can be destroyed. Doing it before the copy
    // keeps out windows that were described and then closed.
    std::erase_if(entries_, [](const auto& entry) { return entry->unmapped; });
    std::vector<PlasmaWindow> windows;
    for (const auto& entry : entries_) {
        // One still being described is not there yet.
        if (entry->described) {
            windows.push_back(entry->pending);
        }
    }
    return windows;
}

bool PlasmaWindows::activate(std::uint32_t handle) {
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [handle](const auto& e) {
        return !e->unmapped && e->pending.handle == handle;
    });
    if (entry == entries_.end()) {
        return false;
    }
    // The first value says which state bits to change and the second what they become, so the
    // window's other states stay as they are.
    org_kde_plasma_window_set_state((*entry)->proxy.get(),
                                    ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE,
                                    ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
    // Only sends the request; the active flag changes when a later dispatch brings the state
    // event.
    return connection_.flush();
}

}  // namespace kiv::platform::wayland
