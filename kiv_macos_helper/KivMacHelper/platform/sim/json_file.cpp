/*
 * Holds the single table of input event kinds with its lookup by name, and the small conversions
 * that turn geometry and finished JSON into what the files contain.
 */
#include "KivMacHelper/platform/sim/json_file.h"

namespace kiv::platform::sim::file {

const std::vector<InputEventKind>& inputEventKinds() {
    using Kind = InputEvent::Kind;
    // Built on the first call and kept for the rest of the program, so the pointers inputEventKind
    // returns into it stay valid. The key sets are sorted and say only which keys belong to a
    // kind, not their order.
    static const std::vector<InputEventKind> kinds = {
        {Kind::keyDown, "keyDown", {"type", "keyCode", "autorepeat", "flags"}},
        {Kind::keyUp, "keyUp", {"type", "keyCode", "flags"}},
        {Kind::mouseDown, "mouseDown", {"type", "button", "flags"}},
        {Kind::mouseUp, "mouseUp", {"type", "button", "flags"}},
        {Kind::mouseMoved, "mouseMoved", {"type", "flags"}},
        {Kind::flagsChanged, "flagsChanged", {"type", "flags"}},
        {Kind::tapDisabled, "tapDisabled", {"type", "byTimeout"}},
    };
    return kinds;
}

const InputEventKind* inputEventKind(std::string_view name) {
    for (const InputEventKind& kind : inputEventKinds()) {
        if (kind.name == name) {
            return &kind;
        }
    }
    return nullptr;
}

OrderedJson rectJson(const std::optional<Rect>& rect) {
    if (!rect) {
        return nullptr;
    }
    return {{"x", rect->origin.x},
            {"y", rect->origin.y},
            {"width", rect->size.width},
            {"height", rect->size.height}};
}

OrderedJson rangeJson(const Range& range) {
    return {{"location", range.location}, {"length", range.length}};
}

std::string dump(const OrderedJson& json, int indent) {
    return json.dump(indent, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace kiv::platform::sim::file
