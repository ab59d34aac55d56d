#pragma once
// The macOS backend: the four desktop services over the frameworks, with the process's real
// clock, standard output and error, and run control. Each service is also made on its own (the
// tests compose them with the simulated desktop's clock, console and run control).

#include "KivMacHelper/platform/host/host_platform.h"
#include "KivMacHelper/platform/host/run_control.h"
#include "KivMacHelper/platform/macos/macos_accessibility.h"
#include "KivMacHelper/platform/macos/macos_events.h"
#include "KivMacHelper/platform/macos/macos_workspace.h"
#include "KivMacHelper/platform/platform.h"

namespace kiv::platform::macos {

// The name the runs of one user claim the desktop by: a user has one window server session.
inline constexpr const char* desktopClaimName = "macos";

class MacosPlatform final : public Backend {
public:
    MacosPlatform() = default;
    MacosPlatform(const MacosPlatform&) = delete;
    MacosPlatform& operator=(const MacosPlatform&) = delete;

    Platform platform() override;

private:
    host::SystemClock clock_;
    host::FileDescriptorConsole console_;
    host::ProcessRunControl runControl_{clock_, desktopClaimName};
    MacosAccessibility accessibility_{clock_};
    MacosWorkspace workspace_;
    MacosPasteboard pasteboard_;
    MacosEvents events_;
};

}  // namespace kiv::platform::macos
