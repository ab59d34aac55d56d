// Records built from the input go through the JSON writer: the output must read back (with an
// independent JSON parser) as exactly the record, in the layout the host expects: sorted keys, two
// blanks of indent per level, the slash escaped, only control characters escaped, floats that read
// back to the same double and carry no trailing ".0". A record with a float that is not finite
// must fail before anything is written.

#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/cli/json_writer.h"
#include "KivMacHelper/platform/console.h"
#include "KivMacHelper/report/answer.h"
#include "KivMacHelper/report/helper_failure.h"
#include "KivMacHelper/report/records.h"
#include "KivMacHelper/text/utf16.h"
#include "KivMacHelper/text/utf8.h"

namespace {

using namespace kiv::cli;
using namespace kiv::report;
using Payload = kiv::report::Record;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The arguments are evaluated before the call, so the expression given as output must be valid
// even when the check passes. Aborting is what lets the fuzzer record the input as a failure.
void failIf(bool failed, const std::string& what, const std::string& output) {
    if (failed) {
        std::fprintf(stderr, "%s\n%s\n", what.c_str(), output.c_str());
        std::abort();
    }
}

// Hands out the input's bytes as field values; zeros once it runs dry.
class FieldSource {
public:
    // Keeps the pointer without copying, so the bytes must outlive the source.
    FieldSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // at_ stops at size_, so a record can be built from any input, even an empty one. An empty
    // input gives kind 0 with both flags off: a record with no members.
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : std::uint8_t{0}; }

    bool flag() { return (byte() & 1) != 0; }

    // The first byte taken ends up highest. If only the byte 01 is left, the result is
    // 0x0100000000000000, because the seven missing bytes count as zero.
    std::uint64_t bits() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value = (value << 8) | byte();
        }
        return value;
    }

    // Reinterprets the bits, so negative values come up as often as positive ones: eight FF bytes
    // give -1.
    std::int64_t integer() { return std::bit_cast<std::int64_t>(bits()); }

    // Mostly any 64 bits; one time in eight a value from the edges.
    double number() {
        // Multiples of 8 select an edge: 48 gives index 6, 12.5, and 80 wraps round to index 0. A
        // dry source yields kind 0 and so infinity, which means a float record cut short before
        // one of its numbers takes the refusal path.
        const std::uint8_t kind = byte();
        if (kind % 8 == 0) {
            static constexpr double edges[] = {std::numeric_limits<double>::infinity(),
                                               -std::numeric_limits<double>::infinity(),
                                               std::numeric_limits<double>::quiet_NaN(),
                                               -0.0,
                                               0.0,
                                               100.0,
                                               12.5,
                                               5e-324,
                                               1.7976931348623157e308,
                                               1e21};
            return edges[(kind / 8) % std::size(edges)];
        }
        // These bits can also form an infinity or a NaN, so whether a record must be refused is
        // decided from its finished values, not from the branch taken here.
        return std::bit_cast<double>(bits());
    }

    // Up to 63 bytes; bytes that are not UTF-8 are read as UTF-16 units instead, with unpaired
    // surrogates replaced, so that every text reaches the writer valid.
    std::string text() {
        const std::size_t length = byte() % 64;
        std::string bytes;
        // Stops at the end of the input instead of padding with zeros, so a text may be shorter
        // than its length byte says.
        for (std::size_t i = 0; i < length && at_ < size_; ++i) {
            bytes.push_back(static_cast<char>(byte()));
        }
        if (kiv::text::isValidUtf8(bytes)) {
            return bytes;
        }
        std::u16string units;
        // Each unit takes its low byte first, so FF 41 becomes 0x41FF. An odd last byte is
        // dropped, and a lone invalid byte gives an empty text.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        for (std::size_t i = 0; i < units.size(); ++i) {
            const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
            const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
            const bool paired =
                high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
            // Steps over the low half of a pair, which would otherwise be taken for unpaired on
            // the next round. D83D DE00 stays as it is, while D83D 0041 becomes FFFD 0041.
            if (paired) {
                ++i;
            } else if (high || low) {
                units[i] = u'\uFFFD';
            }
        }
        // value() throws on an empty optional. The loop above has left no unpaired surrogate, so
        // the conversion has a result to give.
        return kiv::text::fromUtf16(units).value();
    }

    // An absent text uses up just its flag byte, and the next field starts right after it.
    std::optional<std::string> optionalText() {
        return flag() ? std::optional<std::string>(text()) : std::nullopt;
    }

    std::optional<std::int64_t> optionalInteger() {
        return flag() ? std::optional<std::int64_t>(integer()) : std::nullopt;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

FrontmostAppPayload frontmostApp(FieldSource& in) {
    auto name = in.optionalText();
    return {std::move(name), in.optionalText()};
}

Payload buildRecord(FieldSource& in) {
    // The first byte picks the record type, so 11 gives 2, an access request. A new type needs a
    // larger modulus, its own case and an expectedJson overload, without which the visit below
    // does not compile. If it holds doubles, hasNonFiniteFloat must know it too. Changing the
    // modulus also changes what saved inputs mean.
    switch (in.byte() % 9) {
        case 0:
            return frontmostApp(in);
        case 1: {
            const bool trusted = in.flag();
            return PermissionPayload{trusted, frontmostApp(in)};
        }
        case 2:
            return AccessRequestPayload{in.flag()};
        case 3: {
            InsertPayload p;
            p.inserted = in.flag();
            p.mode = in.text();
            p.selectedRangeStart = in.optionalInteger();
            p.selectedRangeLength = in.optionalInteger();
            return p;
        }
        case 4: {
            KeyEventPayload p;
            p.inserted = in.flag();
            p.mode = in.text();
            p.deletedCount = in.integer();
            p.insertedCount = in.integer();
            p.modifierWaitMs = in.optionalInteger();
            return p;
        }
        case 5: {
            FocusSkippedPayload p;
            p.inserted = in.flag();
            p.reason = in.text();
            return p;
        }
        case 6: {
            FocusPointPayload p;
            p.x = in.number();
            p.y = in.number();
            p.reliable = in.flag();
            p.hasTextFocus = in.flag();
            p.textFocusState = in.text();
            p.appName = in.optionalText();
            p.bundleIdentifier = in.optionalText();
            p.focusPointReliable = in.flag();
            p.anchorKind = in.text();
            p.reason = in.text();
            return p;
        }
        case 7: {
            PointClickPayload p;
            p.clicked = in.flag();
            p.mode = in.text();
            p.x = in.number();
            p.y = in.number();
            return p;
        }
        default: {
            ActivationPayload p;
            p.activated = in.flag();
            p.mode = in.text();
            p.frontmostApp = frontmostApp(in);
            return p;
        }
    }
}

// ---- The record as the values it must read back as

template <typename T>
void putOptional(Json& object, const char* key, const std::optional<T>& value) {
    // An absent value leaves its key out instead of storing null. As sameValue compares member
    // counts, a writer that printed null for it would fail.
    if (value) {
        object[key] = *value;
    }
}

Json expectedJson(const FrontmostAppPayload& p) {
    // Made an object explicitly: a default Json is null, and with both members absent it would not
    // match the empty object that is written.
    Json o = Json::object();
    putOptional(o, "name", p.name);
    putOptional(o, "bundleIdentifier", p.bundleIdentifier);
    return o;
}

Json expectedJson(const PermissionPayload& p) {
    // nlohmann reads a braced list as an object when every element is a pair starting with a
    // string. An element of another shape would turn the whole value into an array.
    return {{"accessibilityTrusted", p.accessibilityTrusted},
            {"frontmostApp", expectedJson(p.frontmostApp)}};
}

Json expectedJson(const AccessRequestPayload& p) {
    return {{"granted", p.granted}};
}

Json expectedJson(const InsertPayload& p) {
    Json o = {{"inserted", p.inserted}, {"mode", p.mode}};
    putOptional(o, "selectedRangeStart", p.selectedRangeStart);
    putOptional(o, "selectedRangeLength", p.selectedRangeLength);
    return o;
}

Json expectedJson(const KeyEventPayload& p) {
    Json o = {{"inserted", p.inserted},
              {"mode", p.mode},
              {"deletedCount", p.deletedCount},
              {"insertedCount", p.insertedCount}};
    putOptional(o, "modifierWaitMs", p.modifierWaitMs);
    return o;
}

Json expectedJson(const FocusSkippedPayload& p) {
    return {{"inserted", p.inserted}, {"reason", p.reason}};
}

Json expectedJson(const FocusPointPayload& p) {
    Json o = {{"x", p.x},
              {"y", p.y},
              {"reliable", p.reliable},
              {"hasTextFocus", p.hasTextFocus},
              {"textFocusState", p.textFocusState},
              {"focusPointReliable", p.focusPointReliable},
              {"anchorKind", p.anchorKind},
              {"reason", p.reason}};
    putOptional(o, "appName", p.appName);
    putOptional(o, "bundleIdentifier", p.bundleIdentifier);
    return o;
}

Json expectedJson(const PointClickPayload& p) {
    return {{"clicked", p.clicked}, {"mode", p.mode}, {"x", p.x}, {"y", p.y}};
}

Json expectedJson(const ActivationPayload& p) {
    return {{"activated", p.activated},
            {"mode", p.mode},
            {"frontmostApp", expectedJson(p.frontmostApp)}};
}

// One coordinate is enough: a finite x with an infinite y still makes the record one to refuse.
// The other record types are built without doubles and give false.
bool hasNonFiniteFloat(const Payload& payload) {
    if (const auto* p = std::get_if<FocusPointPayload>(&payload)) {
        return !std::isfinite(p->x) || !std::isfinite(p->y);
    }
    if (const auto* p = std::get_if<PointClickPayload>(&payload)) {
        return !std::isfinite(p->x) || !std::isfinite(p->y);
    }
    return false;
}

// Numbers compare as the doubles or integers they were; only the sign of a zero may be lost.
bool sameValue(const Json& expected, const Json& found) {
    if (expected.is_number_float()) {
        // Any number will do, not just a float: 100.0 is written without a fraction, and the
        // parser then returns an integer.
        if (!found.is_number()) {
            return false;
        }
        const double want = expected.get<double>();
        const double got = found.get<double>();
        // Comparing bits catches an error in the last digit that a tolerance would hide. The
        // second condition lets -0.0 read back as 0.
        return std::bit_cast<std::uint64_t>(want) == std::bit_cast<std::uint64_t>(got) ||
               (want == 0 && got == 0);
    }
    if (expected.is_number_integer()) {
        // The parser stores non-negative integers as unsigned while the expected ones are signed,
        // so both are fetched as int64 before they are compared.
        return found.is_number_integer() &&
               found.get<std::int64_t>() == expected.get<std::int64_t>();
    }
    if (expected.is_object()) {
        // With equal sizes, finding each expected key also proves that there is no extra one.
        if (!found.is_object() || found.size() != expected.size()) {
            return false;
        }
        for (const auto& [key, value] : expected.items()) {
            if (!found.contains(key) || !sameValue(value, found.at(key))) {
                return false;
            }
        }
        return true;
    }
    return expected == found;
}

// ---- The text itself

void checkKeysAscend(const OrderedJson& object, const std::string& output) {
    // Points at the key stored in the object, so it stays valid on the next round. The object has
    // to be an OrderedJson, because Json sorts its keys itself and would hide a wrong order.
    const std::string* previous = nullptr;
    for (const auto& [key, value] : object.items()) {
        // Compares bytes and demands a strict rise, so "bundleIdentifier" must come before "name".
        // Each nested object starts afresh.
        failIf(previous != nullptr && !(*previous < key), "keys out of order", output);
        previous = &key;
        if (value.is_object()) {
            checkKeysAscend(value, output);
        }
    }
}

// Inside strings: the slash always escaped, \u escapes only for control characters, no raw
// control characters. Outside them: no control characters but the line feeds of the layout.
void checkEscaping(std::string_view output) {
    bool inString = false;
    for (std::size_t i = 0; i < output.size(); ++i) {
        // Unsigned, so that the bytes of multi-byte UTF-8 characters are not negative and taken
        // for control characters.
        const auto c = static_cast<unsigned char>(output[i]);
        if (!inString) {
            failIf(c < 0x20 && c != '\n', "a control character outside strings",
                   std::string(output));
            inString = c == '"';
            continue;
        }
        failIf(c < 0x20, "a raw control character in a string", std::string(output));
        failIf(c == '/', "an unescaped slash", std::string(output));
        if (c == '"') {
            inString = false;
        } else if (c == '\\') {
            failIf(i + 1 >= output.size(), "a string ends in a backslash", std::string(output));
            // Takes the escaped character along with its backslash, so an escaped quote does not
            // end the string, a doubled backslash does not escape what follows, and a slash seen
            // by the check above is one without a backslash.
            const char escaped = output[++i];
            if (escaped == 'u') {
                const std::string hex(output.substr(i + 1, 4));
                failIf(hex.size() != 4 || std::strtoul(hex.c_str(), nullptr, 16) >= 0x20,
                       "a \\u escape of a character that needs none", std::string(output));
                i += 4;
            }
        }
    }
}

// "{" alone first, "}" alone last, two blanks per level, a comma after every member but an
// object's last.
void checkLayout(std::string_view output) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = output.find('\n', start);
        // Without a further line feed, end is npos and substr takes the rest. Splitting here
        // relies on checkEscaping having run first: it rules out raw line feeds inside strings.
        lines.push_back(output.substr(start, end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    const std::string shown(output);
    failIf(lines.size() < 2 || lines.front() != "{" || lines.back() != "}", "not one object",
           shown);
    // The opening line is already counted and the closing one is left out of the loop, so depth
    // must be 1 again at the end.
    std::size_t depth = 1;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t indent = line.find_first_not_of(' ');
        failIf(indent == std::string_view::npos, "an empty line", shown);
        const std::string_view content = line.substr(indent);
        const bool closes = content == "}" || content == "},";
        if (closes) {
            // Lowered before the indent is checked, because a closing brace stands at the level of
            // the member it closes: members at four blanks, their brace at two.
            --depth;
        }
        failIf(indent != 2 * depth, "wrong indentation", shown);
        if (!closes) {
            failIf(!content.starts_with('"') || content.find("\" : ") == std::string_view::npos,
                   "a member that is not \"key\" : value", shown);
        }
        // Only an opening object can end this way, since a text value ends in its quote or a
        // comma. It takes no comma, so the rule below is skipped.
        if (content.ends_with('{')) {
            ++depth;
            continue;
        }
        const std::string_view following = lines[i + 1].substr(lines[i + 1].find_first_not_of(' '));
        const bool lastMember = following.starts_with('}');
        // Fails when both sides agree: a comma before a closing brace, or none before another
        // member. Nested closing braces follow the same rule.
        failIf(content.ends_with(',') == lastMember, "comma rule broken", shown);
    }
    failIf(depth != 1, "unbalanced braces", shown);
}

// The written form of a float member: read back and checked for a trailing ".0".
void checkFloatText(std::string_view output, std::string_view key) {
    // The line feed and exactly two blanks tie the match to a top-level member. A text value
    // cannot imitate it, as its line feeds are escaped.
    const std::string label = "  \"" + std::string(key) + "\" : ";
    const std::size_t at = output.find("\n" + label);
    failIf(at == std::string_view::npos, "float member missing", std::string(output));
    const std::size_t start = at + 1 + label.size();
    std::string_view token = output.substr(start, output.find_first_of(",\n", start) - start);
    // The exponent is cut off so that its zeros do not count: 1e-10 passes, and so does 100, which
    // has no point, but 12.50 and 1.0e5 fail.
    const std::string_view mantissa = token.substr(0, token.find_first_of("eE"));
    failIf(mantissa.find('.') != std::string_view::npos && mantissa.ends_with('0'),
           "a float with trailing zeros", std::string(output));
}

// Both streams go into one list in call order, one copied entry per write, so a stray message on
// standard error also upsets the checks on the count.
class RecordingConsole final : public kiv::platform::Console {
public:
    void writeStandardOutput(std::string_view bytes) override { writes.emplace_back(bytes); }
    void writeStandardError(std::string_view bytes) override { writes.emplace_back(bytes); }
    std::vector<std::string> writes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FieldSource in(data, size);
    const Payload payload = buildRecord(in);
    RecordingConsole console;

    if (hasNonFiniteFloat(payload)) {
        bool failed = false;
        try {
            Answer(console, encodeJSON).send(payload);
        } catch (const HelperFailure& failure) {
            // A refusal without a message counts as none. An exception of another type is not
            // caught and ends the run as a failure.
            failed = !failure.message().empty();
        }
        failIf(!failed, "a non-finite float was not refused", "");
        // The condition inside the argument is needed because front() on an empty vector is
        // undefined, and the argument is evaluated even when nothing was written.
        failIf(!console.writes.empty(), "something was written for a refused record",
               console.writes.empty() ? "" : console.writes.front());
        return 0;
    }

    Answer(console, encodeJSON).send(payload);
    failIf(console.writes.size() != 2 || console.writes[1] != "\n",
           "not the record and a line feed in two writes", "");
    // A reference into the console's list, valid because nothing is written to it from here on.
    const std::string& output = console.writes[0];
    failIf(output != encodeJSON(payload), "the answer wrote other bytes than encodeJSON", output);
    failIf(!kiv::text::isValidUtf8(output), "output is not UTF-8", output);
    // Must come before the layout and float checks, which search for line feeds and rely on none
    // being inside a string.
    checkEscaping(output);
    checkLayout(output);

    // Parses without exceptions, so bad output is reported together with its text. The second
    // parse below can then use the throwing form.
    const OrderedJson parsed = OrderedJson::parse(output, nullptr, false);
    failIf(parsed.is_discarded() || !parsed.is_object(), "output does not parse", output);
    checkKeysAscend(parsed, output);
    const Json expected =
        std::visit([](const auto& record) { return expectedJson(record); }, payload);
    failIf(!sameValue(expected, Json::parse(output)), "output reads back as another record",
           output);
    // Looks the keys up in the expected record, so types without coordinates skip this check. The
    // value comparison cannot replace it: 12.50 and 12.5 read back as the same double.
    for (const char* key : {"x", "y"}) {
        if (expected.contains(key)) {
            checkFloatText(output, key);
        }
    }
    return 0;
}
