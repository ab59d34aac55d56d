#include "KivMacHelper/platform/x11/x11_platform.h"

#include "KivMacHelper/platform/x11/window_scale.h"

namespace kiv::platform::x11 {
namespace {

X11EventHooks eventHooks(X11Workspace& workspace, X11Pasteboard& pasteboard,
                         atspi::LoadedAccessibility& accessibility, TerminalTest isTerminal) {
    X11EventHooks hooks;
    hooks.frontmost = atspi::frontmostApplication(workspace, accessibility, std::move(isTerminal));
    hooks.handOverPasteboard = [&pasteboard] { return pasteboard.publish(); };
    hooks.pastedText = [&pasteboard] { return pasteboard.writtenText(); };
    return hooks;
}

}  // namespace

std::unique_ptr<X11Platform> X11Platform::connect(TerminalTest isTerminal,
                                                  const char* moduleFolder) {
    auto display = DisplayConnection::open();
    if (!display) {
        return nullptr;
    }
    return std::make_unique<X11Platform>(std::move(display), std::move(isTerminal),
                                         moduleFolder != nullptr ? moduleFolder : "");
}

atspi::DesktopHooks X11Platform::accessibilityHooks() {
    atspi::DesktopHooks hooks;
    // An application in front whose process is unknown narrows nothing.
    hooks.activeProcess = [this]() -> std::optional<ProcessId> {
        const auto active = workspace_.activeApplicationWindow();
        return active ? std::optional(active->pid) : std::nullopt;
    };
    hooks.settleInput = [this] { return events_.settlePostedInput(); };
    // What is asked of accessibility lies in the active window: the focus is searched there.
    hooks.toolkitUnits = [this](const atspi::DesktopHooks::WindowFrame& toolkitFrame)
        -> std::optional<atspi::ToolkitUnits> {
        const auto active = workspace_.activeWindow();
        if (!active) {
            return std::nullopt;
        }
        const auto places = workspace_.windowPlaces(*active);
        const auto frame = places.empty() ? std::nullopt : toolkitFrame();
        return frame ? toolkitUnitsOf(*frame, places) : std::nullopt;
    };
    return hooks;
}

X11Platform::X11Platform(std::unique_ptr<DisplayConnection> display, TerminalTest isTerminal,
                         std::string moduleFolder)
    : display_(std::move(display)),
      runControl_(clock_, display_->name()),
      workspace_(*display_),
      accessibility_(std::move(moduleFolder), clock_, accessibilityHooks()),
      windowManagerAccessibility_(accessibility_, workspace_),
      pasteboard_(display_->name()),
      events_(*display_, clock_,
              eventHooks(workspace_, pasteboard_, accessibility_, std::move(isTerminal))) {}

}  // namespace kiv::platform::x11
