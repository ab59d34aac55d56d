/*
 * Turns a recorded timeline into text, one JSON object per entry with a newline after each.
 * serializeTimeline starts each object with the entry's time and merges in the fields eventJson
 * builds for that kind of event. eventJson leaves the value of a set attribute to
 * attributeValueJson. Each event object has a "kind" key, which tells a reader what other keys to
 * expect.
 */
#include "KivMacHelper/platform/sim/desktop_file.h"

#include "KivMacHelper/platform/sim/json_file.h"
#include "KivMacHelper/text/base64.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::sim {
namespace {

using file::OrderedJson;
using file::rangeJson;
using file::rectJson;

OrderedJson attributeValueJson(const AttributeValue& value) {
    if (const auto* string = std::get_if<std::string>(&value)) {
        return *string;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return *number;
    }
    if (const auto* boolean = std::get_if<bool>(&value)) {
        return *boolean;
    }
    if (const auto* box = std::get_if<AXValueBox>(&value)) {
        if (const auto* range = std::get_if<Range>(box)) {
            return rangeJson(*range);
        }
        if (const auto* point = std::get_if<Point>(box)) {
            return {{"x", point->x}, {"y", point->y}};
        }
        if (const auto* size = std::get_if<Size>(box)) {
            return {{"width", size->width}, {"height", size->height}};
        }
        // Rect is what remains once the three other shapes are ruled out; std::get throws if the
        // box holds anything else.
        return rectJson(std::get<Rect>(*box));
    }
    // Records only that the value was an element, not which one.
    if (std::holds_alternative<Element>(value)) {
        return "element";
    }
    return nullptr;
}

OrderedJson eventJson(const TimelineEvent& event) {
    if (const auto* key = std::get_if<KeyPosted>(&event)) {
        OrderedJson entry{{"kind", "key"}, {"keyCode", key->keyCode}, {"down", key->down}};
        // Flags, text and source are optional: an absent one leaves its key out rather than
        // writing null, so a reader can tell "not set" from zero or an empty string.
        if (key->flags) {
            entry["flags"] = *key->flags;
        }
        if (key->text) {
            if (const auto utf8 = text::fromUtf16(*key->text)) {
                entry["text"] = *utf8;
            } else {
                // Text that does not convert to UTF-8 is kept as its raw UTF-16 units, so nothing
                // is lost: a rejected lone 0xD83D becomes [55357] under "units" instead of "text".
                entry["units"] = std::vector<std::uint16_t>(key->text->begin(), key->text->end());
            }
        }
        if (key->source) {
            entry["source"] = *key->source;
        }
        return entry;
    }
    if (const auto* mouse = std::get_if<MousePosted>(&event)) {
        OrderedJson entry{{"kind", "mouse"},
                          {"type", static_cast<std::uint32_t>(mouse->type)},
                          {"x", mouse->location.x},
                          {"y", mouse->location.y}};
        if (mouse->source) {
            entry["source"] = *mouse->source;
        }
        return entry;
    }
    if (const auto* slept = std::get_if<Slept>(&event)) {
        return {{"kind", "sleep"}, {"seconds", slept->seconds}};
    }
    if (const auto* output = std::get_if<Output>(&event)) {
        const bool isOutput = output->stream == Output::Stream::standardOutput;
        return {{"kind", isOutput ? "stdout" : "stderr"}, {"text", output->bytes}};
    }
    if (const auto* set = std::get_if<AttributeSet>(&event)) {
        return {{"kind", "set-attribute"},
                {"attribute", set->attribute},
                {"value", attributeValueJson(set->value)},
                {"result", set->result}};
    }
    if (const auto* change = std::get_if<PasteboardChanged>(&event)) {
        switch (change->operation) {
            case PasteboardChanged::Operation::clear:
                return {{"kind", "pasteboard"}, {"operation", "clear"}};
            case PasteboardChanged::Operation::setString:
                return {{"kind", "pasteboard"},
                        {"operation", "set-string"},
                        {"type", change->type},
                        {"string", change->content}};
            case PasteboardChanged::Operation::setData:
                // Data can be arbitrary bytes, while a JSON string has to be valid UTF-8, hence
                // Base64 here and plain text for set-string.
                return {{"kind", "pasteboard"},
                        {"operation", "set-data"},
                        {"type", change->type},
                        {"data", text::encodeBase64(change->content)}};
        }
    }
    if (const auto* activated = std::get_if<Activated>(&event)) {
        return {{"kind", "activate"},
                {"pid", activated->pid},
                {"options", activated->options},
                {"accepted", activated->accepted}};
    }
    // Reached by whatever no branch above returned for, so a new event type needs its own branch
    // or it is written as a prompt.
    return {{"kind", "prompt"}};
}

}  // namespace

std::string serializeTimeline(const Timeline& timeline) {
    std::string lines;
    for (const TimelineEntry& entry : timeline) {
        OrderedJson line{{"t", entry.time}};
        // Adds the event's keys after "t". None of them is named "t", which would overwrite the
        // time.
        line.update(eventJson(entry.event));
        lines += file::dump(line, -1);
        lines += '\n';
    }
    return lines;
}

}  // namespace kiv::platform::sim
