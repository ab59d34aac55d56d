#include "KivMacHelper/platform/x11/x11_platform.h"

#include "KivMacHelper/context/terminal_apps.h"

namespace kiv::platform::x11 {
namespace {

X11EventHooks eventHooks(X11Workspace& workspace, X11Pasteboard& pasteboard) {
    X11EventHooks hooks;
    hooks.frontmostUsesTerminalKeys = [&workspace] {
        const auto application = workspace.frontmostApplication();
        return application && context::appUsesTerminalKeyBindings(application->localizedName,
                                                                  application->bundleIdentifier);
    };
    hooks.activeWindow = [&workspace] { return workspace.activeWindow(); };
    hooks.beforePost = [&pasteboard] { pasteboard.publish(); };
    return hooks;
}

}  // namespace

std::unique_ptr<X11Platform> X11Platform::connect() {
    auto display = DisplayConnection::open();
    if (!display) {
        return nullptr;
    }
    return std::make_unique<X11Platform>(std::move(display));
}

X11Platform::X11Platform(std::unique_ptr<DisplayConnection> display)
    : display_(std::move(display)),
      workspace_(*display_),
      accessibility_(
          clock_,
          [this]() -> std::optional<ProcessId> {
              const auto application = workspace_.frontmostApplication();
              return application ? std::optional(application->pid) : std::nullopt;
          },
          [this] { return events_.settlePostedInput(); }),
      pasteboard_(display_->name()),
      events_(*display_, clock_, eventHooks(workspace_, pasteboard_)) {}

}  // namespace kiv::platform::x11
