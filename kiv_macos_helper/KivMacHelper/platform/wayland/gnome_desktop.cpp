#include "KivMacHelper/platform/wayland/gnome_desktop.h"

#include "KivMacHelper/platform/atspi/accessibility_bus.h"
#include "KivMacHelper/platform/wayland/mutter_keyboard.h"
#include "KivMacHelper/platform/wayland/mutter_remote_desktop.h"

namespace kiv::platform::wayland {

bool GnomeDesktop::offeredBy(const WaylandConnection& connection) {
    if (!connection.global("gtk_shell1")) {
        return false;
    }
    // Reached only past the registry check, so a compositor without gtk_shell1 costs no bus
    // connection.
    const auto bus = atspi::SessionBus::connect();
    return bus && MutterRemoteDesktop::offeredOn(*bus);
}

GnomeDesktop::GnomeDesktop(const DesktopServices& services)
    : connection_(services.connection),
      clock_(services.clock),
      workspace_(services.accessibility),
      watch_(services.accessibility) {}

std::optional<FrontWindow> GnomeDesktop::frontWindow() {
    const auto pid = workspace_.activeProcess();
    if (!pid) {
        return std::nullopt;
    }
    // With neither origin nor frame, contentOriginOf() yields nothing here.
    return FrontWindow{*pid, std::nullopt};
}

std::unique_ptr<KeyboardDevice> GnomeDesktop::makeKeyboard() {
    return MutterKeyboard::create(connection_, clock_);
}

}  // namespace kiv::platform::wayland
