// The boundary's conformance row of the macOS backend, over the emulated frameworks that answer
// from a simulated desktop: the simulated desktop's own promises, with every reference the
// backend took given back.

#include <gtest/gtest.h>

#include <optional>

#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "tests/conformance/contract_checks.h"
#include "tests/conformance/sim_row.h"
#include "tests/macos/emulation/framework_session.h"
#include "tests/macos/route/macos_services.h"

namespace kiv::conformance {
namespace {

class MacosOverEmulation final : public platform::Backend {
public:
    explicit MacosOverEmulation(platform::sim::Desktop& desktop)
        : simulated_(desktop), beneath_(simulated_.platform()), session_(beneath_) {
        services_.emplace(beneath_);
    }
    ~MacosOverEmulation() override {
        // The backend goes before the verdict: whatever it still held would be its leak.
        services_.reset();
        const auto verdict = session_.finish();
        EXPECT_TRUE(verdict.clean()) << emulation::describe(verdict);
    }
    platform::Platform platform() override { return services_->platform(); }

private:
    platform::sim::SimulatedDesktop simulated_;
    platform::Platform beneath_;
    emulation::FrameworkSession session_;
    std::optional<testing::MacosServices> services_;
};

class MacosMaker final : public SimBackendMaker {
public:
    std::unique_ptr<platform::Backend> make(platform::sim::Desktop& desktop) override {
        return std::make_unique<MacosOverEmulation>(desktop);
    }
};

std::unique_ptr<ConformanceDesktop> bringUpMacos() {
    return std::make_unique<SimConformanceDesktop>(std::make_unique<MacosMaker>());
}

const std::vector<ConformanceRow> rows = {{"MacOS", bringUpMacos, simulatedDesktopPromises}};

}  // namespace
}  // namespace kiv::conformance

int main(int argc, char** argv) {
    return kiv::conformance::conformanceMain(argc, argv, "conformance", kiv::conformance::rows);
}
