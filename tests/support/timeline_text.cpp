/*
 * Turns each timeline entry into one line of text, which tests compare or search by prefix.
 * describeEvent does the wording for one event, and both describe functions and timeOfFirst build
 * on it, so a change of wording there reaches every list and prefix in the tests. The Detail
 * argument affects only sleeps and writes to standard error.
 */
#include "tests/support/timeline_text.h"

#include <iomanip>
#include <sstream>

#include "KivMacHelper/text/utf16.h"
#include "tests/support/diagnostics.h"

namespace kiv::testing {
namespace {

using namespace platform::sim;

// Only strings and ranges show their content, a range at 5 of length 0 as "{5,0}". Values of other
// kinds collapse to "box" or "other", so a test cannot tell two of them apart by the line.
std::string describeValue(const platform::AttributeValue& value) {
    std::ostringstream out;
    if (const auto* string = std::get_if<std::string>(&value)) {
        out << *string;
    } else if (const auto* box = std::get_if<platform::AXValueBox>(&value)) {
        if (const auto* range = std::get_if<platform::Range>(box)) {
            out << "{" << range->location << "," << range->length << "}";
        } else {
            out << "box";
        }
    } else {
        out << "other";
    }
    return out.str();
}

std::string describeEvent(const TimelineEvent& event, Detail detail) {
    std::ostringstream out;
    // Six significant digits without trailing zeros: 0.004 stays "0.004" and 640.0 becomes "640".
    out << std::setprecision(6);
    if (const auto* key = std::get_if<KeyPosted>(&event)) {
        out << "key " << key->keyCode << (key->down ? " down" : " up");
        // Flags that are present but zero print as "flags=0x0", which differs from an event
        // without flags. The stream must return to decimal, or a later source of 10 would print as
        // "a".
        if (key->flags) {
            out << " flags=0x" << std::hex << *key->flags << std::dec;
        }
        if (key->text) {
            // Text that cannot be converted leaves a placeholder, so the key still has its line.
            out << " text=" << text::fromUtf16(*key->text).value_or("<not UTF-16>");
        }
        if (key->source) {
            out << " source=" << *key->source;
        }
    } else if (const auto* mouse = std::get_if<MousePosted>(&event)) {
        out << "mouse " << static_cast<int>(mouse->type) << " at " << mouse->location.x << ","
            << mouse->location.y;
        if (mouse->source) {
            out << " source=" << *mouse->source;
        }
    } else if (const auto* slept = std::get_if<Slept>(&event)) {
        out << "sleep";
        if (detail == Detail::exact) {
            out << " " << slept->seconds;
        }
    } else if (const auto* output = std::get_if<Output>(&event)) {
        if (output->stream == Output::Stream::standardOutput) {
            out << "stdout";
        } else if (detail == Detail::exact) {
            out << "stderr " << output->bytes;
        } else {
            // The whole write is split as a single line, so words after its first "name=value"
            // vanish, even those behind a line feed.
            out << "stderr " << splitDiagnostic(output->bytes).tag;
        }
    } else if (const auto* set = std::get_if<AttributeSet>(&event)) {
        out << "set " << set->attribute << "=" << describeValue(set->value) << " -> "
            << set->result;
    } else if (const auto* change = std::get_if<PasteboardChanged>(&event)) {
        switch (change->operation) {
            case PasteboardChanged::Operation::clear:
                out << "pasteboard clear";
                break;
            case PasteboardChanged::Operation::setString:
                out << "pasteboard string " << change->type << "=" << change->content;
                break;
            case PasteboardChanged::Operation::setData:
                // Only the size is shown: two different contents of equal length give the same
                // line.
                out << "pasteboard data " << change->type << " (" << change->content.size()
                    << " bytes)";
                break;
        }
    } else if (const auto* activated = std::get_if<Activated>(&event)) {
        out << "activate " << activated->pid << " options=" << activated->options;
    } else {
        // Reached by whatever the branches above do not name. A new event type needs its own
        // branch, or it would be listed as "prompt".
        out << "prompt";
    }
    return out.str();
}

}  // namespace

std::vector<std::string> describe(const Timeline& timeline, Detail detail) {
    std::vector<std::string> lines;
    for (const TimelineEntry& entry : timeline) {
        lines.push_back(describeEvent(entry.event, detail));
    }
    return lines;
}

std::vector<std::string> describe(const Timeline& timeline,
                                  const std::vector<std::string>& prefixes, Detail detail) {
    std::vector<std::string> lines;
    for (const std::string& line : describe(timeline, detail)) {
        // Lines keep the timeline's order, whatever the order of the prefixes. The break keeps a
        // line once when several prefixes fit, such as "key" and "key 0". An empty list of
        // prefixes keeps nothing.
        for (const std::string& prefix : prefixes) {
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(line);
                break;
            }
        }
    }
    return lines;
}

std::optional<double> timeOfFirst(const Timeline& timeline, const std::string& prefix) {
    for (const TimelineEntry& entry : timeline) {
        // The exact form is used here, so a prefix may include a duration or a diagnostic's facts.
        // The comparison is plain text: "key 1" also finds "key 12 down", unless the prefix goes
        // on to " down".
        if (describeEvent(entry.event, Detail::exact).rfind(prefix, 0) == 0) {
            return entry.time;
        }
    }
    return std::nullopt;
}

}  // namespace kiv::testing
