#pragma once
// The desktop file and the timeline file of kiv-sim, as JSON. The formats are documented in the
// README and kept backward compatible: host developers and acceptance tests drive them.

#include <optional>
#include <string>
#include <string_view>

#include "KivMacHelper/platform/sim/desktop.h"
#include "KivMacHelper/platform/sim/timeline.h"

namespace kiv::platform::sim {

struct DesktopParse {
    std::optional<Desktop> desktop;
    std::string error;  // why there is no desktop: names the key at fault
};

// A desktop from JSON text. Every key is optional and falls back to the default desktop's value;
// an unknown key, a value of the wrong type or malformed JSON is an error.
DesktopParse parseDesktop(std::string_view json);

// The whole state as JSON text (every key written), ending with a line feed.
std::string serializeDesktop(const Desktop& desktop);

// The focused field as a person would see it (kiv-sim --show-field): its text with "|" at the
// caret, or "[" and "]" around the selection.
std::string describeField(const Desktop& desktop);

// The timeline as JSON Lines: one object per entry.
std::string serializeTimeline(const Timeline& timeline);

}  // namespace kiv::platform::sim
