#pragma once
// The emulated frameworks installed over a simulated desktop, for the emulation's own tests.

#include <string_view>

#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "tests/macos/emulation/framework_session.h"

namespace kiv::emulation {

struct EmulatedDesktop {
    explicit EmulatedDesktop(platform::sim::Desktop initial = {})
        : desktop(std::move(initial)), simulated(desktop), session(simulated.platform()) {}

    platform::sim::Desktop desktop;
    platform::sim::SimulatedDesktop simulated;
    FrameworkSession session;
};

// A string made as the program makes them, from UTF-8: the caller's to release.
CFStringRef makeString(std::string_view utf8);

}  // namespace kiv::emulation
