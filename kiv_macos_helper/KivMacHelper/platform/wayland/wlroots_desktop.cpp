#include "KivMacHelper/platform/wayland/wlroots_desktop.h"

#include <virtual-keyboard-unstable-v1-client.h>

#include "KivMacHelper/platform/wayland/virtual_keyboard.h"
#include "KivMacHelper/platform/wayland/virtual_pointer.h"

namespace kiv::platform::wayland {

bool WlrootsDesktop::offeredBy(const WaylandConnection& connection) {
    // The global is looked up under the name in the generated protocol header; without that
    // protocol the answer is no, whatever else the compositor offers.
    return connection.global(zwp_virtual_keyboard_manager_v1_interface.name).has_value();
}

WlrootsDesktop::WlrootsDesktop(const DesktopServices& services)
    : connection_(services.connection),
      clock_(services.clock),
      workspace_(services.connection),
      watch_(workspace_) {}

std::optional<FrontWindow> WlrootsDesktop::frontWindow() {
    return workspace_.activeWindow();
}

std::unique_ptr<KeyboardDevice> WlrootsDesktop::makeKeyboard() {
    return VirtualKeyboard::create(connection_, clock_);
}

std::unique_ptr<PointerDevice> WlrootsDesktop::makePointer() {
    return VirtualPointer::create(connection_, clock_);
}

}  // namespace kiv::platform::wayland
