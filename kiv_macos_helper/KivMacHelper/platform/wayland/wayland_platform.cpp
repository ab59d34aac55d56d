#include "KivMacHelper/platform/wayland/wayland_platform.h"

#include <cstdlib>

#include "KivMacHelper/platform/wayland/gnome_desktop.h"
#include "KivMacHelper/platform/wayland/kde_desktop.h"
#include "KivMacHelper/platform/wayland/wlroots_desktop.h"

namespace kiv::platform::wayland {
namespace {

// The compositor's socket, as the connection found it: what one desktop's runs share.
std::string socketName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != '\0' ? name : "wayland-0";
}

// Each instance has the signature of DesktopMaker, so a kind of desktop can be chosen as a plain
// function pointer before the services it needs exist.
template <typename Desktop>
std::unique_ptr<WaylandDesktop> make(const DesktopServices& services) {
    return std::make_unique<Desktop>(services);
}

// The kind of desktop at the other end of `connection`, told by what its compositor offers.
DesktopMaker desktopMakerFor(const WaylandConnection& connection) {
    // The first match wins, so a compositor that fits more than one kind is taken for the earliest
    // in this order.
    if (WlrootsDesktop::offeredBy(connection)) {
        return make<WlrootsDesktop>;
    }
    if (KdeDesktop::offeredBy(connection)) {
        return make<KdeDesktop>;
    }
    if (GnomeDesktop::offeredBy(connection)) {
        return make<GnomeDesktop>;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<WaylandPlatform> WaylandPlatform::connect(TerminalTest isTerminal,
                                                          const char* moduleFolder) {
    auto connection = WaylandConnection::connect();
    if (!connection) {
        return nullptr;
    }
    const DesktopMaker makeDesktop = desktopMakerFor(*connection);
    if (makeDesktop == nullptr) {
        return nullptr;
    }
    // A null folder becomes an empty string here, because building a std::string from a null
    // pointer is undefined.
    return std::make_unique<WaylandPlatform>(std::move(connection), makeDesktop,
                                             std::move(isTerminal),
                                             moduleFolder != nullptr ? moduleFolder : "");
}

WaylandPlatform::WaylandPlatform(std::unique_ptr<WaylandConnection> connection,
                                 DesktopMaker makeDesktop, TerminalTest isTerminal,
                                 std::string moduleFolder)
    : connection_(std::move(connection)),
      runControl_(clock_, socketName()),
      postedInput_(*connection_),
      // Asks windows_ only once its module is loaded, on the first question: after this
      // constructor, since the desktop's doors are made asking nothing.
      accessibility_(std::move(moduleFolder), clock_, windows_, postedInput_),
      desktop_(makeDesktop({*connection_, clock_, accessibility_})),
      windows_(*desktop_),
      frontmost_(desktop_->workspace(), accessibility_, std::move(isTerminal)),
      events_(*connection_, *desktop_, clock_, postedInput_, frontmost_) {}

}  // namespace kiv::platform::wayland
