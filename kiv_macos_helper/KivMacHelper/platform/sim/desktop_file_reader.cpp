#include "KivMacHelper/platform/sim/desktop_file.h"

#include <cmath>
#include <limits>

#include "KivMacHelper/platform/sim/json_file.h"
#include "KivMacHelper/text/base64.h"

namespace kiv::platform::sim {
namespace {

using file::InputEventKind;
using file::inputEventKind;
using file::Json;

// Reads one JSON value into the desktop's types, remembering the first fault with the path of the
// key at fault ("focus.selection.location must be an integer").
class Reader {
public:
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    void fail(const std::string& path, const std::string& what) {
        // Later faults are dropped, so a method may go on checking after a failure and leave the
        // first message as it was: for a pasteboard entry that is a number, "must be an object"
        // wins over the complaints about its content and type.
        if (!failed()) {
            error_ = path + " " + what;
        }
    }

    // Runs `read` for each member of `object` whose key is known; any other key is a fault.
    template <typename ReadMember>
    void members(const Json& object, const std::string& path, const std::set<std::string>& known,
                 ReadMember read) {
        if (!object.is_object()) {
            fail(path, "must be an object");
            return;
        }
        for (const auto& [key, value] : object.items()) {
            // At the top level the path is empty and the key stands alone, giving "focus"; below
            // it a dot joins them, as in "focus.frame.x".
            const std::string memberPath = path.empty() ? key : path + "." + key;
            // The known set and the branches inside `read` have to change together. Many callbacks
            // end in a plain else that takes whatever is left, so a key added to the set without
            // its own branch would be written into the last branch's field.
            if (!known.contains(key)) {
                fail(memberPath, "is not a known key");
                return;
            }
            // A fault in one member does not end the loop: the remaining members are still read,
            // and their faults are ignored.
            read(key, value, memberPath);
        }
    }

    void boolean(const Json& value, const std::string& path, bool& out) {
        if (!value.is_boolean()) {
            return fail(path, "must be true or false");
        }
        out = value.get<bool>();
    }

    void number(const Json& value, const std::string& path, double& out) {
        // Whole numbers pass as well, so 100 and 100.0 give the same double.
        if (!value.is_number()) {
            return fail(path, "must be a number");
        }
        out = value.get<double>();
    }

    template <typename Integer>
    void integer(const Json& value, const std::string& path, Integer& out) {
        // The parser stores a whole number without a minus sign as unsigned, and
        // is_number_integer() is true for that too, so this test has to come first. For a uint32_t
        // target such as button, 4294967295 fits, while 4294967296 falls through to the fault
        // below. So does 1.0, which is a floating-point value.
        if (value.is_number_unsigned()) {
            const auto n = value.get<std::uint64_t>();
            if (n <= static_cast<std::uint64_t>(std::numeric_limits<Integer>::max())) {
                out = static_cast<Integer>(n);
                return;
            }
        } else if (value.is_number_integer()) {
            const auto n = value.get<std::int64_t>();
            // Only numbers written with a minus sign get here. An unsigned target refuses them at
            // the first test, before its maximum, which might not fit in int64_t, is compared: -1
            // for button is a fault.
            if (std::numeric_limits<Integer>::is_signed &&
                n >= static_cast<std::int64_t>(std::numeric_limits<Integer>::min()) &&
                n <= static_cast<std::int64_t>(std::numeric_limits<Integer>::max())) {
                out = static_cast<Integer>(n);
                return;
            }
        }
        fail(path, "must be an integer in range");
    }

    void string(const Json& value, const std::string& path, std::string& out) {
        if (!value.is_string()) {
            return fail(path, "must be a string");
        }
        out = value.get<std::string>();
    }

    // null clears the value; otherwise `read` fills it, starting from `fallback`.
    template <typename T, typename Read>
    void nullable(const Json& value, const std::string& path, std::optional<T>& out,
                  const T& fallback, Read read) {
        if (value.is_null()) {
            out.reset();
            return;
        }
        // The value already there is the starting point, and `fallback` serves only when there is
        // none. With the default frame of 100, 190, 400, 40, a file that gives just {"x": 50} ends
        // with 50, 190, 400, 40; a reportedUnits object starts from EditingUnits{}, as that fault
        // is absent by default.
        T filled = out.value_or(fallback);
        read(value, path, filled);
        out = std::move(filled);
    }

    void optionalString(const Json& value, const std::string& path,
                        std::optional<std::string>& out) {
        nullable(value, path, out, std::string(),
                 [this](const Json& v, const std::string& p, std::string& s) { string(v, p, s); });
    }

    void point(const Json& value, const std::string& path, Point& out) {
        members(value, path, {"x", "y"},
                [&](const std::string& key, const Json& v, const std::string& p) {
                    number(v, p, key == "x" ? out.x : out.y);
                });
    }

    void rect(const Json& value, const std::string& path, Rect& out) {
        members(value, path, {"x", "y", "width", "height"},
                [&](const std::string& key, const Json& v, const std::string& p) {
                    number(v, p,
                           key == "x"       ? out.origin.x
                           : key == "y"     ? out.origin.y
                           : key == "width" ? out.size.width
                                            : out.size.height);
                });
    }

    void range(const Json& value, const std::string& path, Range& out) {
        members(value, path, {"location", "length"},
                [&](const std::string& key, const Json& v, const std::string& p) {
                    // The two numbers are checked one by one and not against the field's text, so
                    // a location past its end is accepted here.
                    integer(v, p, key == "location" ? out.location : out.length);
                });
    }

    void layout(const Json& value, const std::string& path, TextLayout& out) {
        // A partial layout keeps the other fields: {"charWidth": 10} leaves x at 100, y at 200 and
        // lineHeight at 18.
        members(value, path, {"x", "y", "charWidth", "lineHeight"},
                [&](const std::string& key, const Json& v, const std::string& p) {
                    number(v, p,
                           key == "x"           ? out.x
                           : key == "y"         ? out.y
                           : key == "charWidth" ? out.charWidth
                                                : out.lineHeight);
                });
    }

    void application(const Json& value, const std::string& path, Application& out) {
        members(value, path, {"pid", "name", "bundleIdentifier"},
                [&](const std::string& key, const Json& v, const std::string& p) {
                    if (key == "pid") {
                        integer(v, p, out.pid);
                    } else {
                        optionalString(v, p, key == "name" ? out.name : out.bundleIdentifier);
                    }
                });
    }

    void pasteboardEntry(const Json& value, const std::string& path, PasteboardEntry& out) {
        // Set by the presence of a key and not by its text, so an empty "string" still counts as
        // content.
        bool hasContent = false;
        members(value, path, {"type", "string", "data"},
                [&](const std::string& key, const Json& v, const std::string& p) {
                    if (key == "type") {
                        return string(v, p, out.type);
                    }
                    if (hasContent) {
                        return fail(path, "must have either \"string\" or \"data\", not both");
                    }
                    hasContent = true;
                    std::string content;
                    string(v, p, content);
                    // Both keys fill the same field and isData tells them apart. A string is kept
                    // as it is, while data is decoded first: "aGk=" is stored as the two bytes
                    // "hi".
                    out.isData = key == "data";
                    if (!out.isData) {
                        out.content = std::move(content);
                    } else if (auto bytes = text::decodeBase64(content)) {
                        out.content = std::move(*bytes);
                    } else {
                        fail(p, "must be base64");
                    }
                });
        // Missing keys show only after the whole object has been read, so these two checks follow
        // members().
        if (!hasContent) {
            fail(path, "must have \"string\" or \"data\"");
        }
        if (out.type.empty()) {
            fail(path + ".type", "must be a non-empty string");
        }
    }

    template <typename T, typename ReadItem>
    void list(const Json& value, const std::string& path, std::vector<T>& out, ReadItem read) {
        if (!value.is_array()) {
            return fail(path, "must be an array");
        }
        // A list in the file replaces the default one instead of adding to it: giving
        // "applications" drops the default entry with pid 501, and [] leaves none. Items start
        // from T{}, so an application without a pid gets 0.
        out.clear();
        for (std::size_t i = 0; i < value.size() && !failed(); ++i) {
            T item{};
            read(value[i], path + "[" + std::to_string(i) + "]", item);
            out.push_back(std::move(item));
        }
    }

    void focus(const Json& value, const std::string& path, Focus& out) {
        members(value, path,
                {"pid", "role", "subrole", "value", "selection", "settable", "boundsForRange",
                 "frame", "window", "layout", "units", "wrapsSelection", "errors"},
                [&](const std::string& key, const Json& v, const std::string& p) {
                    if (key == "pid") {
                        integer(v, p, out.pid);
                    } else if (key == "role") {
                        optionalString(v, p, out.role);
                    } else if (key == "subrole") {
                        optionalString(v, p, out.subrole);
                    } else if (key == "value") {
                        optionalString(v, p, out.value);
                    } else if (key == "selection") {
                        nullable(v, p, out.selection, Range{},
                                 [this](auto&&... a) { range(a...); });
                    } else if (key == "settable") {
                        list(v, p, out.settable, [this](auto&&... a) { string(a...); });
                    } else if (key == "boundsForRange") {
                        boolean(v, p, out.boundsForRange);
                    } else if (key == "frame") {
                        nullable(v, p, out.frame, Rect{}, [this](auto&&... a) { rect(a...); });
                    } else if (key == "window") {
                        nullable(v, p, out.window, Rect{}, [this](auto&&... a) { rect(a...); });
                    } else if (key == "layout") {
                        layout(v, p, out.layout);
                    } else if (key == "units") {
                        units(v, p, out.units);
                    } else if (key == "wrapsSelection") {
                        boolean(v, p, out.wrapsSelection);
                    } else {
                        errors(v, p, out.errors);
                    }
                });
    }

    void units(const Json& value, const std::string& path, EditingUnits& out) {
        members(value, path,
                {"backspace", "forwardDelete", "arrows", "known", "typingReplacesSelection"},
                [&](const std::string& key, const Json& v, const std::string& p) {
                    if (key == "known") {
                        return boolean(v, p, out.known);
                    }
                    if (key == "typingReplacesSelection") {
                        return boolean(v, p, out.typingReplacesSelection);
                    }
                    TextUnit& unit = key == "backspace"       ? out.backspace
                                     : key == "forwardDelete" ? out.forwardDelete
                                                              : out.arrows;
                    if (v == "character") {
                        unit = TextUnit::character;
                    } else if (v == "codePoint") {
                        unit = TextUnit::codePoint;
                    } else {
                        fail(p, "must be \"character\" or \"codePoint\"");
                    }
                });
    }

    void errors(const Json& value, const std::string& path, std::map<std::string, AXError>& out) {
        // members() is not used, as attribute names are free and there is no set to check them
        // against; a misspelt name is stored like a right one.
        if (!value.is_object()) {
            return fail(path, "must be an object");
        }
        out.clear();
        for (const auto& [attribute, code] : value.items()) {
            integer(code, path + "." + attribute, out[attribute]);
        }
    }

    void modifiers(const Json& value, const std::string& path, Modifiers& out) {
        members(value, path, {"flags", "releasedAtMs"},
                [&](const std::string& key, const Json& v, const std::string& p) {
                    if (key == "flags") {
                        integer(v, p, out.flags);
                    } else {
                        // null and an omitted key differ: null empties the optional, so the keys
                        // are held for ever, while omission keeps the default of 0. The fallback
                        // is written as std::int64_t{0} because nullable() deduces T from it and
                        // from the optional alike, and a plain 0 would not compile.
                        nullable(v, p, out.releasedAtMs, std::int64_t{0},
                                 [this](auto&&... a) { integer(a...); });
                    }
                });
    }

    void faults(const Json& value, const std::string& path, Faults& out) {
        members(value, path,
                {"keyboardEventsBeforeFailure", "mouseEventsFail", "tapRefused", "runLoopReturns",
                 "failingKeyboardEventAttempts", "attributeWritesBeforeFailure", "refusedPosts",
                 "stopRequestedAfterPosts", "valueWritesIgnored", "droppedCharacters",
                 "beyondBmpDropped", "reportedUnits"},
                [&](const std::string& key, const Json& v, const std::string& p) {
                    if (key == "keyboardEventsBeforeFailure") {
                        nullable(v, p, out.keyboardEventsBeforeFailure, std::int64_t{0},
                                 [this](auto&&... a) { integer(a...); });
                    } else if (key == "stopRequestedAfterPosts") {
                        nullable(v, p, out.stopRequestedAfterPosts, std::int64_t{0},
                                 [this](auto&&... a) { integer(a...); });
                    } else if (key == "attributeWritesBeforeFailure") {
                        nullable(v, p, out.attributeWritesBeforeFailure, std::int64_t{0},
                                 [this](auto&&... a) { integer(a...); });
                    } else if (key == "failingKeyboardEventAttempts") {
                        list(v, p, out.failingKeyboardEventAttempts,
                             [this](auto&&... a) { integer(a...); });
                    } else if (key == "refusedPosts") {
                        list(v, p, out.refusedPosts, [this](auto&&... a) { integer(a...); });
                    } else if (key == "droppedCharacters") {
                        list(v, p, out.droppedCharacters, [this](auto&&... a) { integer(a...); });
                    } else if (key == "reportedUnits") {
                        nullable(v, p, out.reportedUnits, EditingUnits{},
                                 [this](auto&&... a) { units(a...); });
                    } else {
                        boolean(v, p,
                                key == "mouseEventsFail"      ? out.mouseEventsFail
                                : key == "tapRefused"         ? out.tapRefused
                                : key == "valueWritesIgnored" ? out.valueWritesIgnored
                                : key == "beyondBmpDropped"   ? out.beyondBmpDropped
                                                              : out.runLoopReturns);
                    }
                });
    }

    // The "type" names the kind, and the kind decides which other keys the event may have.
    void inputEvent(const Json& value, const std::string& path, InputEvent& out) {
        // Checked here although members() checks it too, because the type is looked up first and
        // its message would hide the real fault.
        if (!value.is_object()) {
            return fail(path, "must be an object");
        }
        // The kind has to be known before members() runs, as it supplies the set of keys, and the
        // object may list "type" after the others. is_string() guards get(), which throws on any
        // other type.
        const auto type = value.find("type");
        const InputEventKind* kind = type != value.end() && type->is_string()
                                         ? inputEventKind(type->get<std::string>())
                                         : nullptr;
        if (kind == nullptr) {
            return fail(path + ".type",
                        "must name an input event (\"keyDown\", \"keyUp\", "
                        "\"mouseDown\", \"mouseUp\", \"mouseMoved\", "
                        "\"flagsChanged\" or \"tapDisabled\")");
        }
        out.kind = kind->kind;
        members(value, path, kind->keys,
                [&](const std::string& key, const Json& v, const std::string& p) {
                    // "type" comes through here too, already read, and matches no branch. That is
                    // why the last branch names its key instead of being a plain else.
                    if (key == "keyCode") {
                        integer(v, p, out.keyCode);
                    } else if (key == "autorepeat") {
                        boolean(v, p, out.autorepeat);
                    } else if (key == "button") {
                        integer(v, p, out.button);
                    } else if (key == "flags") {
                        integer(v, p, out.flags);
                    } else if (key == "byTimeout") {
                        boolean(v, p, out.byTimeout);
                    }
                });
    }

    void desktop(const Json& value, Desktop& out) {
        // The empty path makes top-level keys appear in messages without a prefix. Keys are not
        // checked against each other: frontmostPid may name a process that is not in applications,
        // so the order they are read in does not matter.
        members(value, "",
                {"trusted", "promptGrants", "helperBundleIdentifier", "applications",
                 "frontmostPid", "mouse", "modifiers", "pasteboard", "focus", "input", "faults"},
                [&](const std::string& key, const Json& v, const std::string& p) {
                    if (key == "trusted") {
                        boolean(v, p, out.trusted);
                    } else if (key == "promptGrants") {
                        boolean(v, p, out.promptGrants);
                    } else if (key == "helperBundleIdentifier") {
                        optionalString(v, p, out.helperBundleIdentifier);
                    } else if (key == "applications") {
                        list(v, p, out.applications, [this](auto&&... a) { application(a...); });
                    } else if (key == "frontmostPid") {
                        nullable(v, p, out.frontmostPid, ProcessId{0},
                                 [this](auto&&... a) { integer(a...); });
                    } else if (key == "mouse") {
                        point(v, p, out.mouse);
                    } else if (key == "modifiers") {
                        modifiers(v, p, out.modifiers);
                    } else if (key == "pasteboard") {
                        list(v, p, out.pasteboard, [this](auto&&... a) { pasteboardEntry(a...); });
                    } else if (key == "focus") {
                        // null leaves no focused element; an object changes the default one, so
                        // {"value": "hi"} still has pid 501 and the role AXTextArea.
                        nullable(v, p, out.focus, Focus{}, [this](auto&&... a) { focus(a...); });
                    } else if (key == "input") {
                        list(v, p, out.input, [this](auto&&... a) { inputEvent(a...); });
                    } else {
                        faults(v, p, out.faults);
                    }
                });
    }

private:
    std::string error_;
};

}  // namespace

DesktopParse parseDesktop(std::string_view json) {
    const Json parsed = Json::parse(json, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error comes back as a discarded value instead of being thrown.
    if (parsed.is_discarded()) {
        return {std::nullopt, "is not valid JSON"};
    }
    Reader reader;
    // The built-in defaults are the starting point, so {} yields the default desktop unchanged.
    Desktop desktop;
    // Tested before the reader runs: members() would report the same fault, but with an empty path
    // its message would begin with a space.
    if (!parsed.is_object()) {
        return {std::nullopt, "must hold a JSON object"};
    }
    reader.desktop(parsed, desktop);
    // The desktop may be half filled at this point, so only the message is returned.
    if (reader.failed()) {
        return {std::nullopt, reader.error()};
    }
    return {std::move(desktop), ""};
}

}  // namespace kiv::platform::sim
