#pragma once
// A timeline as short readable lines, so that a test can state a whole run's keystrokes, waits and
// writes as one list.
//
// By default a line states what happened and in which order, not how long a wait lasted nor how
// a diagnostic is worded: retuning a settle pause must break only the one test per strategy that
// pins its mandated waits (those tests ask for Detail::exact), and a diagnostic's facts are
// matched with hasDiagnostic (diagnostics.h).

#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/sim/timeline.h"

namespace kiv::testing {

enum class Detail {
    // "sleep" without its duration; a write to standard error as its tag without its facts and
    // line feed: "stderr [keynav] coalesced", "stderr error: keyboard_event_unavailable".
    facts,
    // "sleep 0.004"; a write to standard error whole: "stderr [keynav] coalesced patches=2 ...\n".
    exact,
};

// One line per entry, for example:
//   "key 0 down text=hé" · "key 123 up flags=0x20000 source=2" · "sleep" ·
//   "mouse 1 at 640,400 source=1" · "set AXValue=hello -> 0" · "pasteboard clear" ·
//   "pasteboard string public.utf8-plain-text=hi" · "pasteboard data t (0 bytes)" ·
//   "activate 7 options=3" · "prompt" · "stdout" · "stderr [text-diff] terminal-safe-paste-diff"
// Standard output is named only; tests compare its bytes whole.
std::vector<std::string> describe(const platform::sim::Timeline& timeline,
                                  Detail detail = Detail::facts);

// The same, keeping only the entries whose line starts with one of `prefixes`.
std::vector<std::string> describe(const platform::sim::Timeline& timeline,
                                  const std::vector<std::string>& prefixes,
                                  Detail detail = Detail::facts);

// The virtual time of the first entry whose line starts with `prefix`, or nothing: for tests that
// care that something did not happen too early (a key before the user let go of a modifier)
// without pinning how long the wait was.
std::optional<double> timeOfFirst(const platform::sim::Timeline& timeline,
                                  const std::string& prefix);

}  // namespace kiv::testing
