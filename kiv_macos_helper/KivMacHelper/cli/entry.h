#pragma once
// The program's entry: one request per run.

#include "KivMacHelper/cli/flags.h"
#include "KivMacHelper/platform/platform.h"

namespace kiv::cli {

// Dispatches the sub-command in `arguments` (position 0 is the program path) and returns the exit
// status: 0 after the operation sent its one record, 1 after a failure of any kind, which is
// reported here as one "error: <message>" line on standard error. `--help`, `-h` and
// `--version` in place of the sub-command print the help or the version and return 0.
int run(const Arguments& arguments, platform::Platform& platform);

}  // namespace kiv::cli
