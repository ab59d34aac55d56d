#include "KivMacHelper/platform/x11/x11_platform.h"

namespace kiv::platform::x11 {
namespace {

X11EventHooks eventHooks(X11Workspace& workspace, X11Pasteboard& pasteboard,
                         TerminalTest isTerminal) {
    X11EventHooks hooks;
    hooks.frontmostUsesTerminalKeys = [&workspace, isTerminal = std::move(isTerminal)] {
        const auto application = workspace.frontmostApplication();
        return application && isTerminal(*application);
    };
    hooks.activeWindow = [&workspace] { return workspace.activeWindow(); };
    hooks.beforePost = [&pasteboard] { pasteboard.publish(); };
    return hooks;
}

}  // namespace

std::unique_ptr<X11Platform> X11Platform::connect(TerminalTest isTerminal) {
    auto display = DisplayConnection::open();
    if (!display) {
        return nullptr;
    }
    return std::make_unique<X11Platform>(std::move(display), std::move(isTerminal));
}

X11Platform::X11Platform(std::unique_ptr<DisplayConnection> display, TerminalTest isTerminal)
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
      events_(*display_, clock_, eventHooks(workspace_, pasteboard_, std::move(isTerminal))) {}

}  // namespace kiv::platform::x11
