#pragma once
// A timeline as short readable lines, so that a test can state a whole run's keystrokes, waits and
// writes as one list.

#include <string>
#include <vector>

#include "KivMacHelper/platform/sim/timeline.h"

namespace kiv::testing {

// One line per entry, for example:
//   "key 0 down text=hé" · "key 123 up flags=0x20000 source=2" · "sleep 0.004" ·
//   "mouse 1 at 640,400 source=1" · "set AXValue=hello -> 0" · "pasteboard clear" ·
//   "pasteboard string public.utf8-plain-text=hi" · "pasteboard data t (0 bytes)" ·
//   "activate 7 options=3" · "prompt" · "stdout" · "stderr [text-diff] ...\n"
// Standard output is named only; tests compare its bytes whole.
std::vector<std::string> describe(const platform::sim::Timeline& timeline);

// The same, keeping only the entries whose line starts with one of `prefixes`.
std::vector<std::string> describe(const platform::sim::Timeline& timeline,
                                  const std::vector<std::string>& prefixes);

}  // namespace kiv::testing
