/*
 * Turns a result record into JSON text in two steps. std::visit picks the toObject overload for
 * the payload type, which builds a small tree of members; writeObject then sorts and prints that
 * tree, calling itself through writeValue for nested objects. The text grows in one string passed
 * by reference. If a number cannot be written, the exception leaves encodeJSON before it returns,
 * so the caller gets no partial JSON.
 */
#include "KivMacHelper/cli/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "KivMacHelper/report/helper_failure.h"

namespace kiv::cli {
namespace {

using report::AccessRequestPayload;
using report::ActivationPayload;
using report::FocusPointPayload;
using report::FocusSkippedPayload;
using report::FrontmostAppPayload;
using report::HelperFailure;
using report::InsertPayload;
using report::KeyEventPayload;
using report::PermissionPayload;
using report::PointClickPayload;

// Objects hold members and members hold values that may be objects. The forward declaration breaks
// this circle, since a vector may be declared with an element type that is completed later.
struct JsonMember;
struct JsonObject {
    std::vector<JsonMember> members;
};
using JsonValue = std::variant<bool, std::int64_t, double, std::string, JsonObject>;
struct JsonMember {
    std::string key;
    JsonValue value;
};

// An absent value leaves its key out instead of writing null, so a reader of the JSON must allow
// for the key being missing.
template <typename T>
void addOptional(JsonObject& object, std::string key, const std::optional<T>& value) {
    if (value) {
        object.members.push_back({std::move(key), *value});
    }
}

JsonObject toObject(const FrontmostAppPayload& p) {
    JsonObject o;
    addOptional(o, "name", p.name);
    addOptional(o, "bundleIdentifier", p.bundleIdentifier);
    return o;
}

// The frontmostApp key is written even when no application is known; its value is then an object
// without members.
JsonObject toObject(const PermissionPayload& p) {
    return {{{"accessibilityTrusted", p.accessibilityTrusted},
             {"frontmostApp", toObject(p.frontmostApp)}}};
}

JsonObject toObject(const AccessRequestPayload& p) {
    return {{{"granted", p.granted}}};
}

JsonObject toObject(const InsertPayload& p) {
    JsonObject o{{{"inserted", p.inserted}, {"mode", p.mode}}};
    addOptional(o, "selectedRangeStart", p.selectedRangeStart);
    addOptional(o, "selectedRangeLength", p.selectedRangeLength);
    return o;
}

JsonObject toObject(const KeyEventPayload& p) {
    JsonObject o{{{"inserted", p.inserted},
                  {"mode", p.mode},
                  {"deletedCount", p.deletedCount},
                  {"insertedCount", p.insertedCount}}};
    addOptional(o, "modifierWaitMs", p.modifierWaitMs);
    return o;
}

JsonObject toObject(const FocusSkippedPayload& p) {
    return {{{"inserted", p.inserted}, {"reason", p.reason}}};
}

// The order of members here has no effect on the output, since writeObject sorts them: anchorKind
// is printed before x.
JsonObject toObject(const FocusPointPayload& p) {
    JsonObject o{{{"x", p.x},
                  {"y", p.y},
                  {"reliable", p.reliable},
                  {"hasTextFocus", p.hasTextFocus},
                  {"textFocusState", p.textFocusState}}};
    addOptional(o, "appName", p.appName);
    addOptional(o, "bundleIdentifier", p.bundleIdentifier);
    o.members.push_back({"focusPointReliable", p.focusPointReliable});
    o.members.push_back({"anchorKind", p.anchorKind});
    o.members.push_back({"reason", p.reason});
    return o;
}

JsonObject toObject(const PointClickPayload& p) {
    return {{{"clicked", p.clicked}, {"mode", p.mode}, {"x", p.x}, {"y", p.y}}};
}

JsonObject toObject(const ActivationPayload& p) {
    return {
        {{"activated", p.activated}, {"mode", p.mode}, {"frontmostApp", toObject(p.frontmostApp)}}};
}

// Bytes from 0x80 up are copied unchecked, so the output is valid UTF-8 only when the text is.
void writeString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void writeDouble(std::string& out, double value, std::string_view key) {
    // JSON has no notation for infinity or NaN. The key goes into the message so that the failing
    // field can be found.
    if (!std::isfinite(value)) {
        throw HelperFailure("json_encoding_failed: non-finite number for \"" + std::string(key) +
                            "\"");
    }
    // The longest shortest-form double takes 24 characters, for example -2.2250738585072014e-308,
    // so the conversion fits and its error code needs no check.
    char buffer[32];
    // Shortest form that reads back as the same double; integral values come out without ".0".
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    out.append(buffer, result.ptr);
}

// Declared ahead because writeValue and writeObject call each other.
void writeObject(std::string& out, JsonObject object, int depth);

// The key serves only the error message of writeDouble, and depth matters only for a nested
// object.
void writeValue(std::string& out, const JsonValue& value, std::string_view key, int depth) {
    if (const auto* b = std::get_if<bool>(&value)) {
        out += *b ? "true" : "false";
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        out += std::to_string(*i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        writeDouble(out, *d, key);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        writeString(out, *s);
    } else {
        writeObject(out, std::get<JsonObject>(value), depth);
    }
}

// The object is taken by value so that sorting changes a copy and not the const tree that
// writeValue passes in.
void writeObject(std::string& out, JsonObject object, int depth) {
    // Keys compare by character code, so capitals come before small letters. The sort is not
    // stable, so keys within an object must be unique for a fixed order.
    std::sort(object.members.begin(), object.members.end(),
              [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
    // This is the indent of the closing brace; members get two blanks more. At depth 1 the brace
    // has two and the members four.
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out += "{\n";
    for (std::size_t i = 0; i < object.members.size(); ++i) {
        const JsonMember& member = object.members[i];
        out += indent;
        out += "  ";
        writeString(out, member.key);
        out += " : ";
        writeValue(out, member.value, member.key, depth + 1);
        // JSON allows no comma after the last member, so that one gets only the line feed.
        out += i + 1 < object.members.size() ? ",\n" : "\n";
    }
    out += indent;
    out += '}';
}

}  // namespace

std::string encodeJSON(const report::Record& record) {
    std::string out;
    // A record type without a toObject overload fails to compile here, so a new payload needs its
    // overload first.
    writeObject(out, std::visit([](const auto& r) { return toObject(r); }, record), 0);
    return out;
}

}  // namespace kiv::cli
