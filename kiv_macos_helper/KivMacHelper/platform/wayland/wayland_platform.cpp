#include "KivMacHelper/platform/wayland/wayland_platform.h"

#include <virtual-keyboard-unstable-v1-client.h>

#include "KivMacHelper/platform/wayland/virtual_keyboard.h"
#include "KivMacHelper/platform/wayland/virtual_pointer.h"

namespace kiv::platform::wayland {
namespace {

WaylandEventHooks eventHooks(WaylandConnection& connection, Clock& clock, Workspace& workspace,
                             WaylandPasteboard& pasteboard,
                             atspi::LoadedAccessibility& accessibility, TerminalTest isTerminal) {
    WaylandEventHooks hooks;
    hooks.frontmost = atspi::frontmostApplication(workspace, accessibility, std::move(isTerminal));
    hooks.handOverPasteboard = [&pasteboard] { return pasteboard.publish(); };
    hooks.makeKeyboard = [&connection, &clock]() -> std::unique_ptr<KeyboardDevice> {
        return VirtualKeyboard::create(connection, clock);
    };
    hooks.makePointer = [&connection, &clock]() -> std::unique_ptr<PointerDevice> {
        return VirtualPointer::create(connection, clock);
    };
    return hooks;
}

}  // namespace

std::unique_ptr<WaylandPlatform> WaylandPlatform::connect(TerminalTest isTerminal,
                                                          const char* moduleFolder) {
    auto connection = WaylandConnection::connect();
    // Without a keyboard of its own the helper can do nothing here that matters.
    if (!connection || !connection->global(zwp_virtual_keyboard_manager_v1_interface.name)) {
        return nullptr;
    }
    return std::make_unique<WaylandPlatform>(std::move(connection), std::move(isTerminal),
                                             moduleFolder != nullptr ? moduleFolder : "");
}

atspi::DesktopHooks WaylandPlatform::accessibilityHooks() {
    atspi::DesktopHooks hooks;
    // An application in front whose process is unknown narrows nothing.
    hooks.activeProcess = [this]() -> std::optional<ProcessId> {
        const auto active = workspace_.activeWindow();
        return active ? std::optional(active->pid) : std::nullopt;
    };
    hooks.settleInput = [this] { return events_.settlePostedInput(); };
    hooks.windowOrigin = [this](ProcessId pid) -> std::optional<Point> {
        const auto active = workspace_.activeWindow();
        return active && active->pid == pid ? active->contentOrigin : std::nullopt;
    };
    return hooks;
}

WaylandPlatform::WaylandPlatform(std::unique_ptr<WaylandConnection> connection,
                                 TerminalTest isTerminal, std::string moduleFolder)
    : connection_(std::move(connection)),
      workspace_(*connection_),
      accessibility_(std::move(moduleFolder), clock_, accessibilityHooks()),
      events_(*connection_, eventHooks(*connection_, clock_, workspace_, pasteboard_,
                                       accessibility_, std::move(isTerminal))) {}

}  // namespace kiv::platform::wayland
