#pragma once
// Everything a run did to the simulated desktop that changes it or waits, in order, each with the
// virtual time at which it happened.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/events.h"

namespace kiv::platform::sim {

struct KeyPosted {
    VirtualKey keyCode = 0;
    bool down = false;
    std::optional<EventFlags> flags;     // when the program set them
    std::optional<std::u16string> text;  // when the program set a Unicode string
    std::optional<std::int64_t> source;  // the private source it came from (1, 2, ...), or none
    bool operator==(const KeyPosted&) const = default;
};

struct MousePosted {
    MouseEventType type = MouseEventType::mouseMoved;
    Point location;
    std::optional<std::int64_t> source;
    bool operator==(const MousePosted&) const = default;
};

struct Slept {
    double seconds = 0;
    bool operator==(const Slept&) const = default;
};

struct Output {
    enum class Stream { standardOutput, standardError };
    Stream stream = Stream::standardOutput;
    std::string bytes;
    bool operator==(const Output&) const = default;
};

struct AttributeSet {
    std::string attribute;
    AttributeValue value;
    AXError result = axSuccess;
    bool operator==(const AttributeSet&) const = default;
};

struct PasteboardChanged {
    enum class Operation { clear, setString, setData };
    Operation operation = Operation::clear;
    std::string type;
    std::string content;
    bool operator==(const PasteboardChanged&) const = default;
};

struct Activated {
    ProcessId pid = 0;
    std::uint64_t options = 0;
    bool accepted = false;
    bool operator==(const Activated&) const = default;
};

struct PromptShown {
    bool operator==(const PromptShown&) const = default;
};

using TimelineEvent = std::variant<KeyPosted, MousePosted, Slept, Output, AttributeSet,
                                   PasteboardChanged, Activated, PromptShown>;

struct TimelineEntry {
    double time = 0;  // virtual seconds since the run started
    TimelineEvent event;
};

using Timeline = std::vector<TimelineEntry>;

}  // namespace kiv::platform::sim
