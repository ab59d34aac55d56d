#pragma once
// The answer of a run, for tests that call an operation directly: records encoded as the command
// line encodes them, written to `console` (a simulated desktop's, usually).

#include "KivMacHelper/cli/json_writer.h"
#include "KivMacHelper/report/answer.h"

namespace kiv::testing {

inline report::Answer answerTo(platform::Console& console) {
    return report::Answer(console, cli::encodeJSON);
}

}  // namespace kiv::testing
