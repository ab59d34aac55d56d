#pragma once
// The state of one simulated desktop, as plain values. A default-constructed Desktop is the
// built-in default desktop: trusted, one application in front, an empty focused text field.
// kiv-sim reads and writes this state as the desktop file (see the README).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/events.h"
#include "KivMacHelper/platform/faults/boundary_faults.h"
#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform::sim {

struct Application {
    ProcessId pid = 0;
    std::optional<std::string> name;
    std::optional<std::string> bundleIdentifier;
    bool operator==(const Application&) const = default;
};

// Modifier keys the user holds: `flags` until `releasedAtMs` of virtual time (for ever when
// absent).
struct Modifiers {
    EventFlags flags = 0;
    std::optional<std::int64_t> releasedAtMs = 0;
    bool operator==(const Modifiers&) const = default;
};

// One representation of the pasteboard's item: a string, or binary data.
struct PasteboardEntry {
    std::string type;
    std::string content;
    bool isData = false;
    bool operator==(const PasteboardEntry&) const = default;
};

// A single line of text in a fixed-width font: character i of the value spans
// [x + i * charWidth, x + (i + 1) * charWidth) horizontally and [y, y + lineHeight) vertically.
struct TextLayout {
    double x = 100;
    double y = 200;
    double charWidth = 8;
    double lineHeight = 18;
    bool operator==(const TextLayout&) const = default;
};

// The focused element and the text field behind it. Ranges are UTF-16 units, as accessibility
// reports them.
struct Focus {
    ProcessId pid = 501;
    std::optional<std::string> role = "AXTextArea";
    std::optional<std::string> subrole;
    std::optional<std::string> value = "";
    std::optional<Range> selection = Range{0, 0};
    std::vector<std::string> settable = {"AXValue", "AXSelectedTextRange"};
    bool boundsForRange = true;
    std::optional<Rect> frame = Rect{{100, 190}, {400, 40}};
    std::optional<Rect> window = Rect{{0, 0}, {800, 600}};
    TextLayout layout;
    // What one Backspace, Forward Delete or arrow press counts in this field.
    EditingUnits units;
    // Whether an opening bracket or quote typed over a selection wraps it in the pair, the
    // selection kept on the text inside, as editors that close brackets do; else it replaces it.
    bool wrapsSelection = false;
    // Accessibility calls that fail: attribute name to error code, for reads, writes and
    // settability queries of that attribute ("AXFocusedUIElement" for the focus lookup itself,
    // "AXBoundsForRange" for the bounds query).
    std::map<std::string, AXError> errors;
    bool operator==(const Focus&) const = default;
};

// The boundary's own faults, which wrap the simulated desktop as they would a real one, and
// fields that misbehave.
struct Faults : BoundaryFaults {
    // The run loop returns once it has delivered the input, instead of waiting to be killed.
    bool runLoopReturns = false;
    // Fields that misbehave without saying so. Whole-value writes ("AXValue") answered as done
    // but not applied:
    bool valueWritesIgnored = false;
    // Typed characters (key events carrying text, numbered from 0) the field does not take:
    std::vector<std::int64_t> droppedCharacters{};
    // Typed characters beyond the Basic Multilingual Plane are not taken, and the desktop says
    // so (as some editors drop them):
    bool beyondBmpDropped = false;
    // What the desktop says the field counts per Backspace, Forward Delete and arrow press, when
    // it says otherwise than the field's own units; absent: the truth.
    std::optional<EditingUnits> reportedUnits{};
    bool operator==(const Faults&) const = default;
};

// One event the user makes, delivered to the event taps when the run loop runs.
struct InputEvent {
    enum class Kind { keyDown, keyUp, mouseDown, mouseUp, mouseMoved, flagsChanged, tapDisabled };
    Kind kind = Kind::keyDown;
    VirtualKey keyCode = 0;    // keyDown, keyUp
    bool autorepeat = false;   // keyDown: a repeat of a held key
    std::uint32_t button = 0;  // mouseDown, mouseUp: 0 left, 1 right, 2 and up other buttons
    EventFlags flags = 0;      // every kind but tapDisabled: the modifier flags of the event
    bool byTimeout = true;     // tapDisabled: by timeout, else by user input
    bool operator==(const InputEvent&) const = default;
};

struct Desktop {
    bool trusted = true;
    // Whether the permission prompt grants trust at once.
    bool promptGrants = false;
    std::optional<std::string> helperBundleIdentifier = "com.example.kiv";
    std::vector<Application> applications = {{501, "Notes", "com.example.notes"}};
    std::optional<ProcessId> frontmostPid = 501;
    Point mouse = {300, 400};
    Modifiers modifiers;
    std::vector<PasteboardEntry> pasteboard;
    std::optional<Focus> focus = Focus{};
    // Consumed as the run loop delivers it.
    std::vector<InputEvent> input;
    Faults faults;
    bool operator==(const Desktop&) const = default;
};

}  // namespace kiv::platform::sim
