#pragma once
// What the desktop file's reader and writer and the timeline file share: nlohmann's JSON types,
// the names of the input event kinds, and how geometry is written. Only the files' own code sees
// this header.

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/platform/sim/desktop.h"

namespace kiv::platform::sim::file {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// An input event kind: its name in the file and the keys an event of that kind takes.
struct InputEventKind {
    InputEvent::Kind kind;
    std::string name;
    std::set<std::string> keys;
};

const std::vector<InputEventKind>& inputEventKinds();
// Nothing for a name that is no kind's.
const InputEventKind* inputEventKind(std::string_view name);

template <typename T>
OrderedJson optionalJson(const std::optional<T>& value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

OrderedJson rectJson(const std::optional<Rect>& rect);
OrderedJson rangeJson(const Range& range);

// The text of `json`; bytes that are not UTF-8 are replaced rather than thrown on, since the files
// must always be written.
std::string dump(const OrderedJson& json, int indent);

}  // namespace kiv::platform::sim::file
