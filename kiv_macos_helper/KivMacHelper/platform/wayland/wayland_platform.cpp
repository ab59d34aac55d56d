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

template <typename Desktop>
std::unique_ptr<WaylandDesktop> make(const DesktopServices& services) {
    return std::make_unique<Desktop>(services);
}

// The kind of desktop at the other end of `connection`, told by what its compositor offers.
DesktopMaker desktopMakerFor(const WaylandConnection& connection) {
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

WaylandEventHooks eventHooks(WaylandDesktop& desktop, atspi::LoadedAccessibility& accessibility,
                             TerminalTest isTerminal) {
    WaylandEventHooks hooks;
    hooks.frontmost =
        atspi::frontmostApplication(desktop.workspace(), accessibility, std::move(isTerminal));
    hooks.handOverPasteboard = [&desktop] { return desktop.pasteboard().publish(); };
    hooks.makeKeyboard = [&desktop] { return desktop.makeKeyboard(); };
    hooks.makePointer = [&desktop] { return desktop.makePointer(); };
    return hooks;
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
    return std::make_unique<WaylandPlatform>(std::move(connection), makeDesktop,
                                             std::move(isTerminal),
                                             moduleFolder != nullptr ? moduleFolder : "");
}

atspi::DesktopHooks WaylandPlatform::accessibilityHooks() {
    atspi::DesktopHooks hooks;
    // An application in front whose process is unknown narrows nothing.
    hooks.activeProcess = [this]() -> std::optional<ProcessId> {
        const auto front = desktop_->frontWindow();
        return front ? std::optional(front->pid) : std::nullopt;
    };
    hooks.settleInput = [this] { return events_.settlePostedInput(); };
    hooks.windowOrigin =
        [this](ProcessId pid,
               const atspi::DesktopHooks::WindowFrame& toolkitFrame) -> std::optional<Point> {
        const auto front = desktop_->frontWindow();
        if (!front || front->pid != pid) {
            return std::nullopt;
        }
        const auto frame = toolkitFrame();
        if (front->xClient) {
            // An X client knows where its window lies on Xwayland's screen, whose origin the
            // window's content origin holds.
            return front->contentOrigin && frame
                       ? std::optional(Point{front->contentOrigin->x + frame->origin.x,
                                             front->contentOrigin->y + frame->origin.y})
                       : std::nullopt;
        }
        return contentOriginOf(*front, [&frame]() -> std::optional<Size> {
            return frame ? std::optional(frame->size) : std::nullopt;
        });
    };
    return hooks;
}

WaylandPlatform::WaylandPlatform(std::unique_ptr<WaylandConnection> connection,
                                 DesktopMaker makeDesktop, TerminalTest isTerminal,
                                 std::string moduleFolder)
    : connection_(std::move(connection)),
      runControl_(clock_, socketName()),
      accessibility_(std::move(moduleFolder), clock_, accessibilityHooks()),
      desktop_(makeDesktop({*connection_, clock_, accessibility_})),
      events_(*connection_, *desktop_, clock_,
              eventHooks(*desktop_, accessibility_, std::move(isTerminal))) {}

}  // namespace kiv::platform::wayland
