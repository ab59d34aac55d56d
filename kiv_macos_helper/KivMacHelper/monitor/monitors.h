#pragma once
// The two global input monitors. Each listens to the user's input anywhere on the desktop and
// writes one short line per event of interest to standard output, at once, until the host kills
// the process. Neither ever returns; both fail before writing anything when the process is not
// trusted for accessibility or the desktop refuses the listener.

#include "KivMacHelper/platform/platform.h"
#include "KivMacHelper/report/answer.h"

namespace kiv::monitor {

// "ANY_KEY" for a key going down (not its auto-repeats), "MOUSE_DOWN" for any mouse button going
// down. Fails with "accessibility_not_trusted" or "any_key_monitor_unavailable".
[[noreturn]] void runAnyKeyMonitor(platform::Platform& platform, report::Answer& answer);

// "FN_DOWN" and "FN_UP" as the Fn key changes, alternating, starting with "FN_DOWN". Fails with
// "accessibility_not_trusted" or "fn_monitor_unavailable".
[[noreturn]] void runFnMonitor(platform::Platform& platform, report::Answer& answer);

}  // namespace kiv::monitor
