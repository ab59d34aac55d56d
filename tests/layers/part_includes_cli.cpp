// Compiled against the Parts' view of the sources: must not build, a Part may not reach the
// command line above it.
#include "KivMacHelper/cli/json_writer.h"
