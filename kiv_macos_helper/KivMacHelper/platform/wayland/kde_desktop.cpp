#include "KivMacHelper/platform/wayland/kde_desktop.h"

#include "KivMacHelper/platform/wayland/fake_input.h"

namespace kiv::platform::wayland {

bool KdeDesktop::offeredBy(const WaylandConnection& connection) {
    // Both halves count: a compositor that offers Plasma's shell and also a virtual keyboard is
    // not taken for KWin here.
    return connection.global("org_kde_plasma_shell").has_value() &&
           !connection.global("zwp_virtual_keyboard_manager_v1").has_value();
}

KdeDesktop::KdeDesktop(const DesktopServices& services)
    : connection_(services.connection),
      clock_(services.clock),
      workspace_(services.connection, kinds_),
      watch_(workspace_) {}

std::optional<FrontWindow> KdeDesktop::frontWindow() {
    return workspace_.activeWindow();
}

std::unique_ptr<KeyboardDevice> KdeDesktop::makeKeyboard() {
    return FakeInputKeyboard::create(connection_);
}

std::unique_ptr<PointerDevice> KdeDesktop::makePointer() {
    // Unlike the keyboard, the pointer needs the clock as well.
    return FakeInputPointer::create(connection_, clock_);
}

}  // namespace kiv::platform::wayland
