#pragma once
// The two routes the helper's cases run by: on the simulated desktop directly, and through the
// macOS backend over the emulated frameworks backed by that desktop. A test parameterised by the
// route states its expectations once for both.

#include <ostream>
#include <string>
#include <vector>

#include "KivMacHelper/platform/sim/desktop.h"
#include "tests/support/run_helper.h"

namespace kiv::testing {

enum class Route { direct, throughMacos };
inline const std::vector<Route> bothRoutes = {Route::direct, Route::throughMacos};

// "Direct", "ThroughMacos": for test names.
std::string routeName(Route route);
inline void PrintTo(Route route, std::ostream* out) {
    *out << routeName(route);
}

// Whether a run through the macOS backend must leave what the direct run leaves. Where the
// frameworks cannot tell the program of a fault (a post that the desktop refuses is lost without
// a word on a Mac), the test states that route's own expectation instead.
enum class Agreement { required, notRequired };

// The helper run on `desktop` by `route`. Through the macOS backend, the frameworks' references
// must come out clean, and unless told otherwise the run must leave the same status, output,
// timeline and desktop as a direct run on a copy of the desktop: each a failure of the test.
HelperRun runHelperBy(Route route, platform::sim::Desktop& desktop,
                      const std::vector<std::string>& arguments,
                      Agreement agreement = Agreement::required);

}  // namespace kiv::testing
