/*
 * Turns a Desktop into the JSON text of its file and, separately, into a short marked-up view of
 * the focused field. serializeDesktop builds one ordered JSON tree, so keys come out in the order
 * they are written here; the helpers in the unnamed namespace supply the nested parts and
 * file::dump makes the text. Absent optional values are written as null instead of being left out,
 * while two flags of the editing units appear only when false. describeField uses no JSON: it
 * reads the focused value and its selection. Neither function changes the Desktop.
 */
#include "KivMacHelper/platform/sim/desktop_file.h"

#include "KivMacHelper/platform/sim/json_file.h"
#include "KivMacHelper/text/base64.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::sim {
namespace {

using file::InputEventKind;
using file::inputEventKinds;
using file::optionalJson;
using file::OrderedJson;
using file::rangeJson;
using file::rectJson;

const char* unitName(TextUnit unit) {
    return unit == TextUnit::codePoint ? "codePoint" : "character";
}

// The three units are written each time. The two flags below are written only when false, so a key
// missing from the output means that its flag was true.
OrderedJson unitsJson(const EditingUnits& units) {
    OrderedJson json = {{"backspace", unitName(units.backspace)},
                        {"forwardDelete", unitName(units.forwardDelete)},
                        {"arrows", unitName(units.arrows)}};
    if (!units.known) {
        json["known"] = false;
    }
    if (!units.typingReplacesSelection) {
        json["typingReplacesSelection"] = false;
    }
    return json;
}

OrderedJson focusJson(const Focus& focus) {
    // Starts as an explicit object, because a default-made JSON value is null: a focus without
    // errors gets {} here and not null.
    OrderedJson errors = OrderedJson::object();
    for (const auto& [attribute, code] : focus.errors) {
        errors[attribute] = code;
    }
    // The library reads a braced list as an object when each element is a pair that starts with a
    // string. The selection is wrapped in OrderedJson for the null case so that both branches of
    // the conditional have one type.
    return {{"pid", focus.pid},
            {"role", optionalJson(focus.role)},
            {"subrole", optionalJson(focus.subrole)},
            {"value", optionalJson(focus.value)},
            {"selection", focus.selection ? rangeJson(*focus.selection) : OrderedJson(nullptr)},
            {"settable", focus.settable},
            {"boundsForRange", focus.boundsForRange},
            {"frame", rectJson(focus.frame)},
            {"window", rectJson(focus.window)},
            {"layout",
             {{"x", focus.layout.x},
              {"y", focus.layout.y},
              {"charWidth", focus.layout.charWidth},
              {"lineHeight", focus.layout.lineHeight}}},
            {"units", unitsJson(focus.units)},
            {"wrapsSelection", focus.wrapsSelection},
            {"errors", errors}};
}

OrderedJson pasteboardJson(const std::vector<PasteboardEntry>& entries) {
    // An explicit array, so that an empty pasteboard is written as [] and not as null.
    OrderedJson list = OrderedJson::array();
    for (const PasteboardEntry& entry : entries) {
        // Data may hold any bytes, and a JSON string cannot, so it goes out as base64: the bytes
        // FF 00 become "/wA=". The key, "data" or "string", tells the two sorts of entry apart.
        if (entry.isData) {
            list.push_back({{"type", entry.type}, {"data", text::encodeBase64(entry.content)}});
        } else {
            list.push_back({{"type", entry.type}, {"string", entry.content}});
        }
    }
    return list;
}

// Every key the event's kind takes, in the order the README shows them.
OrderedJson inputJson(const std::vector<InputEvent>& events) {
    OrderedJson list = OrderedJson::array();
    for (const InputEvent& event : events) {
        OrderedJson entry;
        // The name comes from the shared table of kinds and is set first, which makes "type" the
        // leading key of the entry. A kind without a row in that table would leave the entry with
        // no "type".
        for (const InputEventKind& kind : inputEventKinds()) {
            if (kind.kind == event.kind) {
                entry["type"] = kind.name;
                break;
            }
        }
        switch (event.kind) {
            case InputEvent::Kind::keyDown:
                entry["keyCode"] = event.keyCode;
                entry["autorepeat"] = event.autorepeat;
                break;
            case InputEvent::Kind::keyUp:
                entry["keyCode"] = event.keyCode;
                break;
            case InputEvent::Kind::mouseDown:
            case InputEvent::Kind::mouseUp:
                entry["button"] = event.button;
                break;
            case InputEvent::Kind::mouseMoved:
            case InputEvent::Kind::flagsChanged:
                break;
            case InputEvent::Kind::tapDisabled:
                entry["byTimeout"] = event.byTimeout;
                break;
        }
        // Flags come last, after the keys of the kind itself. A tapDisabled entry has just "type"
        // and "byTimeout"; a mouseMoved entry has just "type" and "flags".
        if (event.kind != InputEvent::Kind::tapDisabled) {
            entry["flags"] = event.flags;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace

std::string serializeDesktop(const Desktop& desktop) {
    OrderedJson applications = OrderedJson::array();
    for (const Application& application : desktop.applications) {
        applications.push_back({{"pid", application.pid},
                                {"name", optionalJson(application.name)},
                                {"bundleIdentifier", optionalJson(application.bundleIdentifier)}});
    }
    const OrderedJson json{
        {"trusted", desktop.trusted},
        {"promptGrants", desktop.promptGrants},
        {"helperBundleIdentifier", optionalJson(desktop.helperBundleIdentifier)},
        {"applications", applications},
        {"frontmostPid", optionalJson(desktop.frontmostPid)},
        {"mouse", {{"x", desktop.mouse.x}, {"y", desktop.mouse.y}}},
        {"modifiers",
         {{"flags", desktop.modifiers.flags},
          {"releasedAtMs", optionalJson(desktop.modifiers.releasedAtMs)}}},
        {"pasteboard", pasteboardJson(desktop.pasteboard)},
        {"focus", desktop.focus ? focusJson(*desktop.focus) : OrderedJson(nullptr)},
        {"input", inputJson(desktop.input)},
        {"faults",
         {{"keyboardEventsBeforeFailure", optionalJson(desktop.faults.keyboardEventsBeforeFailure)},
          {"mouseEventsFail", desktop.faults.mouseEventsFail},
          {"tapRefused", desktop.faults.tapRefused},
          {"runLoopReturns", desktop.faults.runLoopReturns},
          {"failingKeyboardEventAttempts", desktop.faults.failingKeyboardEventAttempts},
          {"attributeWritesBeforeFailure",
           optionalJson(desktop.faults.attributeWritesBeforeFailure)},
          {"refusedPosts", desktop.faults.refusedPosts},
          {"stopRequestedAfterPosts", optionalJson(desktop.faults.stopRequestedAfterPosts)},
          {"valueWritesIgnored", desktop.faults.valueWritesIgnored},
          {"droppedCharacters", desktop.faults.droppedCharacters},
          {"beyondBmpDropped", desktop.faults.beyondBmpDropped},
          {"reportedUnits", desktop.faults.reportedUnits ? unitsJson(*desktop.faults.reportedUnits)
                                                         : OrderedJson(nullptr)}}}};
    // Indents by two spaces and ends the text with a newline, which dump is not relied on to add.
    return file::dump(json, 2) + "\n";
}

// Shows the caret as "|" and a selection in brackets. With the value "hello", location 1 and
// length 0 give "h|ello", and location 1 and length 3 give "h[ell]o". A value without a selection
// comes back unmarked.
std::string describeField(const Desktop& desktop) {
    if (!desktop.focus || !desktop.focus->value) {
        return "(no text field has focus)";
    }
    const std::string& value = *desktop.focus->value;
    const auto selection = desktop.focus->selection;
    if (!selection) {
        return value;
    }
    // The selection counts UTF-16 units but the value is cut by bytes, so both ends are converted
    // first. In "éa" location 1 is byte 2, as "é" takes two bytes in UTF-8. If either end has no
    // byte offset, the value is returned without marks.
    const auto start = text::byteOffsetOfUtf16(value, selection->location);
    const auto end = text::byteOffsetOfUtf16(value, selection->location + selection->length);
    if (!start || !end) {
        return value;
    }
    if (*start == *end) {
        return value.substr(0, *start) + "|" + value.substr(*start);
    }
    return value.substr(0, *start) + "[" + value.substr(*start, *end - *start) + "]" +
           value.substr(*end);
}

}  // namespace kiv::platform::sim
