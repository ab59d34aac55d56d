/*
 * Acts out the workspace, pasteboard, event, clock and console services on the caller's Desktop
 * and logs what happens on a timeline. An input event is created, may then be given flags or text,
 * and takes effect in post, which records it and passes it to deliverKey or deliverMouse. These
 * edit the focused field through a short-lived TextField, and only while that field's application
 * is in front. The timeline's stamps come from a virtual clock, which sleep moves forward without
 * any real waiting.
 */
#include "KivMacHelper/platform/sim/simulated_desktop.h"

#include <algorithm>
#include <cmath>

#include "KivMacHelper/platform/ax_names.h"
#include "KivMacHelper/platform/rect_geometry.h"
#include "KivMacHelper/platform/sim/text_field.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::sim {
namespace {

// Carries just a number, which is copied into the events made from the source so that the timeline
// can tell sources apart.
class SimEventSource final : public EventSource {
public:
    explicit SimEventSource(std::int64_t sourceNumber) : id(sourceNumber) {}
    const std::int64_t id;
};

// The cast gives null both for a null source and for a source of another class, so either one
// yields no number.
std::optional<std::int64_t> sourceId(const EventSource* source) {
    if (const auto* simSource = dynamic_cast<const SimEventSource*>(source)) {
        return simSource->id;
    }
    return std::nullopt;
}

// Holds the very record that post will log, so flags and text must be set before posting to count.
// Once text is set, deliverKey types it and no longer looks at the key code.
class SimKeyboardEvent final : public Event {
public:
    explicit SimKeyboardEvent(KeyPosted posted) : key(std::move(posted)) {}
    void setFlags(EventFlags flags) override { key.flags = flags; }
    void setUnicodeString(std::u16string_view units) override { key.text = std::u16string(units); }
    KeyPosted key;
};

// Flags and text set on a mouse event are dropped: its record holds the type, the location and the
// source number.
class SimMouseEvent final : public Event {
public:
    explicit SimMouseEvent(MousePosted posted) : mouse(posted) {}
    void setFlags(EventFlags) override {}
    void setUnicodeString(std::u16string_view) override {}
    MousePosted mouse;
};

// The keys and flags the field reacts to, as the desktop numbers them.
enum FieldKey : VirtualKey {
    keyV = 9,
    keyBackspace = 51,
    keyHome = 115,
    keyForwardDelete = 117,
    keyLeftArrow = 123,
    keyRightArrow = 124,
};
constexpr EventFlags shiftFlag = 0x20000;
constexpr EventFlags commandFlag = 0x100000;

RunningApplication runningApplicationOf(const Application& application) {
    return {application.pid, application.name, application.bundleIdentifier};
}

}  // namespace

// The Desktop is held by reference and changed in place, and echo is a bare pointer that may be
// null. Both must outlive this object.
SimulatedDesktop::SimulatedDesktop(Desktop& desktop, Console* echo)
    : desktop_(desktop), echo_(echo) {}

// The stamp is the virtual time at the moment of recording, so a caller that records before moving
// the clock logs the start of its step.
void SimulatedDesktop::record(TimelineEvent event) {
    timeline_.push_back({now(), std::move(event)});
}

// ---- Workspace

std::optional<RunningApplication> SimulatedDesktop::frontmostApplication() {
    // Nothing is returned when no pid is in front, and also when the pid in front belongs to no
    // listed application.
    if (!desktop_.frontmostPid) {
        return std::nullopt;
    }
    return runningApplication(*desktop_.frontmostPid);
}

std::vector<RunningApplication> SimulatedDesktop::runningApplications() {
    std::vector<RunningApplication> applications;
    for (const Application& application : desktop_.applications) {
        applications.push_back(runningApplicationOf(application));
    }
    return applications;
}

std::optional<RunningApplication> SimulatedDesktop::runningApplication(ProcessId pid) {
    for (const Application& application : desktop_.applications) {
        if (application.pid == pid) {
            return runningApplicationOf(application);
        }
    }
    return std::nullopt;
}

bool SimulatedDesktop::activate(ProcessId pid, ActivationOptions options) {
    // Only a listed application can come to the front. A refused request leaves the front as it
    // was, yet is still recorded, with accepted set to false.
    const bool accepted = runningApplication(pid).has_value();
    if (accepted) {
        desktop_.frontmostPid = pid;
    }
    record(Activated{pid, options, accepted});
    return accepted;
}

std::optional<std::string> SimulatedDesktop::mainBundleIdentifier() {
    return desktop_.helperBundleIdentifier;
}

Point SimulatedDesktop::mouseLocation() {
    return desktop_.mouse;
}

// ---- Pasteboard

std::int64_t SimulatedDesktop::clearContents() {
    desktop_.pasteboard.clear();
    record(PasteboardChanged{PasteboardChanged::Operation::clear, "", ""});
    // The count starts at 0, so the first clear returns 1. setString and setData leave it alone.
    return ++pasteboardChangeCount_;
}

bool SimulatedDesktop::setString(std::string_view string, std::string_view type) {
    // Removes each earlier entry of this type, be it text or data, so that a type set again
    // replaces its old content and moves to the end of the list.
    std::erase_if(desktop_.pasteboard, [type](const PasteboardEntry& e) { return e.type == type; });
    desktop_.pasteboard.push_back({std::string(type), std::string(string), false});
    record(PasteboardChanged{PasteboardChanged::Operation::setString, std::string(type),
                             std::string(string)});
    return true;
}

bool SimulatedDesktop::setData(std::string_view bytes, std::string_view type) {
    std::erase_if(desktop_.pasteboard, [type](const PasteboardEntry& e) { return e.type == type; });
    // The final true marks the entry as data, which keeps a paste in deliverKey from inserting it
    // as text.
    desktop_.pasteboard.push_back({std::string(type), std::string(bytes), true});
    record(PasteboardChanged{PasteboardChanged::Operation::setData, std::string(type),
                             std::string(bytes)});
    return true;
}

// ---- Events

std::unique_ptr<EventSource> SimulatedDesktop::createEventSource(EventSourceState) {
    // Incremented before use, so sources are numbered from 1.
    return std::make_unique<SimEventSource>(++eventSourcesCreated_);
}

std::unique_ptr<Event> SimulatedDesktop::createKeyboardEvent(const EventSource* source,
                                                             VirtualKey key, bool keyDown) {
    // Flags and text start out unset: deliverKey takes missing flags as 0 and missing text as a
    // plain key press.
    return std::make_unique<SimKeyboardEvent>(
        KeyPosted{key, keyDown, std::nullopt, std::nullopt, sourceId(source)});
}

std::unique_ptr<Event> SimulatedDesktop::createMouseEvent(const EventSource* source,
                                                          MouseEventType type, Point location,
                                                          MouseButton) {
    // The simulated desktop has no screen size: every finite point is on its screen.
    if (!pointIsFinite(location)) {
        return nullptr;
    }
    return std::make_unique<SimMouseEvent>(MousePosted{type, location, sourceId(source)});
}

// As a real desktop: what a focus that publishes no text counts is not known.
EditingUnits SimulatedDesktop::editingUnits() {
    // The reported units win over all that follows, even when nothing has focus.
    if (desktop_.faults.reportedUnits) {
        return *desktop_.faults.reportedUnits;
    }
    if (!desktop_.focus) {
        EditingUnits guess;
        guess.known = false;
        return guess;
    }
    // A copy, so that clearing known below does not alter the desktop itself. The units stay
    // filled in; known is cleared when the field has no value, or when an error is set for the
    // focused element or for its value.
    EditingUnits units = desktop_.focus->units;
    const auto& errors = desktop_.focus->errors;
    if (!desktop_.focus->value || errors.contains(std::string(ax::focusedUIElement)) ||
        errors.contains(std::string(ax::value))) {
        units.known = false;
    }
    return units;
}

// The desktop knows which application drops what lies beyond the Basic Multilingual Plane.
bool SimulatedDesktop::takesTypedCharacter(std::u16string_view character) {
    // Refuses a character only while the fault is on: "é" (U+00E9) is still taken then, whereas an
    // emoji such as U+1F600 is not.
    return !desktop_.faults.beyondBmpDropped || !text::reachesBeyondBmp(character);
}

bool SimulatedDesktop::post(EventTapLocation, const Event& event) {
    // Recording comes before delivery, so the timeline shows the event even if the field ignores
    // it. The true returned at the end does not mean that the field changed.
    if (const auto* key = dynamic_cast<const SimKeyboardEvent*>(&event)) {
        record(key->key);
        deliverKey(key->key);
    } else if (const auto* mouse = dynamic_cast<const SimMouseEvent*>(&event)) {
        record(mouse->mouse);
        deliverMouse(mouse->mouse);
    }
    return true;
}

// Keystrokes go to the focused field of the application in front; a field without a text value
// takes none.
bool SimulatedDesktop::focusTakesInput() const {
    // The first two tests guard the access to the focus in the third. When no application is in
    // front, the empty frontmostPid equals no pid and the answer is false.
    return desktop_.focus && desktop_.focus->value && desktop_.frontmostPid == desktop_.focus->pid;
}

void SimulatedDesktop::deliverKey(const KeyPosted& key) {
    // Only the press edits the field; a release does no more than appear on the timeline.
    if (!key.down || !focusTakesInput()) {
        return;
    }
    // This object lasts for one key, so the selection anchor is kept in the desktop, where it can
    // outlast it.
    TextField field(*desktop_.focus, selectionAnchor_);
    const EventFlags flags = key.flags.value_or(0);
    const bool shift = (flags & shiftFlag) != 0;
    const bool command = (flags & commandFlag) != 0;
    // Text takes precedence over the key code: key 9 with text types that text, even with Command
    // held.
    if (key.text) {
        const auto& dropped = desktop_.faults.droppedCharacters;
        // The counter stands on the left of the || so that it advances for each text event that
        // gets here, dropped or not. It counts events from 0, so a droppedCharacters list holding
        // 1 drops the second. With the operands swapped, a character refused by
        // takesTypedCharacter would go uncounted and shift the later positions.
        const bool drop = std::ranges::find(dropped, charactersTyped_++) != dropped.end() ||
                          !takesTypedCharacter(*key.text);
        // Text that cannot be converted from UTF-16 types nothing, though it has already been
        // counted.
        if (const auto typed = text::fromUtf16(*key.text); typed && !drop) {
            field.type(*typed);
        }
        return;
    }
    switch (key.keyCode) {
        case keyBackspace:
            field.deleteBackward();
            break;
        case keyForwardDelete:
            field.deleteForward();
            break;
        case keyLeftArrow:
            field.moveLeft(shift);
            break;
        case keyRightArrow:
            field.moveRight(shift);
            break;
        case keyHome:
            // Needs both modifiers, as in flags 0x120000 (0x20000 | 0x100000); Home with fewer
            // does nothing here.
            if (shift && command) {
                field.selectToStart();
            }
            break;
        case keyV:
            if (command) {
                // Inserts each plain string entry in list order and passes over data entries.
                // setString keeps one entry per type, but a Desktop supplied with two such strings
                // would have both inserted.
                for (const PasteboardEntry& entry : desktop_.pasteboard) {
                    if (entry.type == pasteboardTypeString && !entry.isData) {
                        field.insert(entry.content);
                    }
                }
            }
            break;
        default:
            break;
    }
}

// A left click on the field's line of text places the caret; one above or below it lands
// elsewhere.
void SimulatedDesktop::deliverMouse(const MousePosted& mouse) {
    if (mouse.type != MouseEventType::leftMouseDown || !focusTakesInput()) {
        return;
    }
    const TextLayout& layout = desktop_.focus->layout;
    const double y = mouse.location.y;
    // The top edge belongs to the line and the bottom edge does not: with y 100 and a line height
    // of 20, clicks from 100 up to but not including 120 count. The x position is not checked here
    // but left to placeCaretAt.
    if (y >= layout.y && y < layout.y + layout.lineHeight) {
        TextField(*desktop_.focus, selectionAnchor_).placeCaretAt(mouse.location);
    }
}

EventFlags SimulatedDesktop::flagsState(EventSourceState state) {
    if (state != EventSourceState::combinedSessionState) {
        return 0;
    }
    const Modifiers& modifiers = desktop_.modifiers;
    // Without a release time the modifiers stay held for good. With releasedAtMs at 250 they are
    // held while the clock is below 250,000,000 ns and gone at exactly that moment.
    const bool held =
        !modifiers.releasedAtMs || nowNanoseconds_ < *modifiers.releasedAtMs * 1'000'000;
    return held ? modifiers.flags : 0;
}

// ---- Clock

double SimulatedDesktop::now() {
    return static_cast<double>(nowNanoseconds_) / 1e9;
}

void SimulatedDesktop::sleep(double seconds) {
    // Recorded before the clock moves, so the entry bears the time at which the sleep began. A
    // zero or negative sleep is recorded too but moves nothing.
    record(Slept{seconds});
    // Whole nanoseconds, so that many short sleeps add up without drift.
    if (seconds > 0) {
        nowNanoseconds_ += std::llround(seconds * 1e9);
    }
}

// ---- Console

void SimulatedDesktop::writeStandardOutput(std::string_view bytes) {
    // Output is kept whole for the caller, put on the timeline, and then passed on if an echo was
    // given. The two streams have separate buffers, so their order relative to each other can be
    // read only from the timeline.
    standardOutput_ += bytes;
    record(Output{Output::Stream::standardOutput, std::string(bytes)});
    if (echo_ != nullptr) {
        echo_->writeStandardOutput(bytes);
    }
}

void SimulatedDesktop::writeStandardError(std::string_view bytes) {
    standardError_ += bytes;
    record(Output{Output::Stream::standardError, std::string(bytes)});
    if (echo_ != nullptr) {
        echo_->writeStandardError(bytes);
    }
}

}  // namespace kiv::platform::sim
