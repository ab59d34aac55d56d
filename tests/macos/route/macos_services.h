#pragma once
// The macOS backend's four services over the emulated frameworks, with the clock, console and
// run control of the desktop beneath them: the platform a run through the macOS backend gets. The
// frameworks' session must outlive it, and its verdict is taken once it is gone.

#include "KivMacHelper/platform/macos/macos_accessibility.h"
#include "KivMacHelper/platform/macos/macos_events.h"
#include "KivMacHelper/platform/macos/macos_workspace.h"
#include "KivMacHelper/platform/platform.h"

namespace kiv::testing {

class MacosServices {
public:
    explicit MacosServices(const platform::Platform& beneath)
        : beneath_(beneath), accessibility_(beneath.clock) {}
    MacosServices(const MacosServices&) = delete;
    MacosServices& operator=(const MacosServices&) = delete;

    platform::Platform platform() {
        return {accessibility_, workspace_,       pasteboard_,        events_,
                beneath_.clock, beneath_.console, beneath_.runControl};
    }

private:
    platform::Platform beneath_;
    platform::macos::MacosAccessibility accessibility_;
    platform::macos::MacosWorkspace workspace_;
    platform::macos::MacosPasteboard pasteboard_;
    platform::macos::MacosEvents events_;
};

}  // namespace kiv::testing
