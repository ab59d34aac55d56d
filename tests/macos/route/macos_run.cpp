#include "tests/macos/route/macos_run.h"

#include "KivMacHelper/cli/entry.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "tests/macos/route/macos_services.h"

namespace kiv::testing {

MacosHelperRun runHelperThroughMacos(platform::sim::Desktop& desktop,
                                     const std::vector<std::string>& arguments,
                                     platform::Console* echo) {
    platform::sim::SimulatedDesktop simulated(desktop, echo);
    const platform::Platform beneath = simulated.platform();
    emulation::FrameworkSession session(beneath);
    std::vector<std::string> all = {"kiv_macos_helper"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    MacosHelperRun macos;
    {
        // The backend goes before the verdict: whatever it still held would be its leak.
        MacosServices services(beneath);
        platform::Platform platform = services.platform();
        macos.run.status = cli::run(all, platform);
    }
    macos.references = session.finish();
    macos.refusedPosts = session.refusedPosts();
    macos.objectsMade = session.registry().objectsMade();
    macos.messagingTimeout = session.messagingTimeout();
    macos.run.standardOutput = simulated.standardOutput();
    macos.run.standardError = simulated.standardError();
    macos.run.timeline = simulated.timeline();
    return macos;
}

}  // namespace kiv::testing
