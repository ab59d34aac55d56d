// The boundary's conformance row of the simulated desktop, which models no screens and whose
// scripted input reaches the taps.

#include "tests/conformance/contract_checks.h"
#include "tests/conformance/sim_row.h"

namespace kiv::conformance {
namespace {

std::unique_ptr<ConformanceDesktop> bringUpSimulated() {
    return std::make_unique<SimConformanceDesktop>(std::make_unique<SimulatedDesktopMaker>());
}

const std::vector<ConformanceRow> rows = {
    {"Simulated", bringUpSimulated, simulatedDesktopPromises}};

}  // namespace
}  // namespace kiv::conformance

int main(int argc, char** argv) {
    return kiv::conformance::conformanceMain(argc, argv, "conformance", kiv::conformance::rows);
}
