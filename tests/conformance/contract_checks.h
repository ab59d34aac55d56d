#pragma once
// The boundary's contract (platform/*.h) checked on one row: a few strong checks per promise,
// each on a backend freshly connected to the row's desktop, as one run of the helper would be.
//
// A test executable of rows hands its table to conformanceMain: each row becomes a suite of its
// own name whose desktop comes up once, before its first check, and one CTest entry
// (conformance_entries.cmake), so that CTest runs the rows in parallel.

#include <vector>

#include "tests/conformance/conformance_desktop.h"

namespace kiv::conformance {

struct ContractCheck {
    const char* name;
    void (*run)(ConformanceDesktop& desktop, const RowPromises& promises);
};

const std::vector<ContractCheck>& contractChecks();

// GoogleTest's main over `rows`. `--ctest-entries` prints a line per row, "<prefix>.<row> <row>";
// `--row NAME` runs that row's checks alone.
int conformanceMain(int argc, char** argv, const char* ctestPrefix,
                    const std::vector<ConformanceRow>& rows);

}  // namespace kiv::conformance
