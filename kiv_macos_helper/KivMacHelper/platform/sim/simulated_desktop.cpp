#include "KivMacHelper/platform/sim/simulated_desktop.h"

#include <algorithm>
#include <cmath>

#include "KivMacHelper/platform/sim/text_field.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::sim {
namespace {

enum class ElementKind { systemWide, application, focus, window };

class SimElement final : public ElementRef {
public:
    explicit SimElement(ElementKind elementKind) : kind(elementKind) {}
    const ElementKind kind;
};

// Elements of another backend are not ours to answer for.
const SimElement* simElement(const Element& element) {
    return dynamic_cast<const SimElement*>(element.get());
}

class SimEventSource final : public EventSource {
public:
    explicit SimEventSource(std::int64_t sourceNumber) : id(sourceNumber) {}
    const std::int64_t id;
};

std::optional<std::int64_t> sourceId(const EventSource* source) {
    if (const auto* simSource = dynamic_cast<const SimEventSource*>(source)) {
        return simSource->id;
    }
    return std::nullopt;
}

class SimKeyboardEvent final : public Event {
public:
    explicit SimKeyboardEvent(KeyPosted posted) : key(std::move(posted)) {}
    void setFlags(EventFlags flags) override { key.flags = flags; }
    void setUnicodeString(std::u16string_view units) override { key.text = std::u16string(units); }
    KeyPosted key;
};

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

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<AXError> injectedError(const Focus& focus, std::string_view attribute) {
    const auto found = focus.errors.find(std::string(attribute));
    if (found == focus.errors.end()) {
        return std::nullopt;
    }
    return found->second;
}

AttributeResult optionalString(const std::optional<std::string>& value) {
    return value ? AttributeResult::success(*value) : AttributeResult{axNoValue, {}};
}

// The characters of `text` that lie wholly before UTF-16 offset `offset`, and those that start
// before it: equal unless the offset falls inside a character.
struct CharacterSpan {
    std::int64_t before = 0;
    std::int64_t touched = 0;
};

CharacterSpan charactersAround(std::string_view value, std::int64_t offset) {
    CharacterSpan span;
    std::int64_t start = 0;
    for (const auto character : text::splitCharacters(value)) {
        if (start >= offset) {
            break;
        }
        const std::int64_t end = start + text::utf16Length(character);
        span.touched += 1;
        if (end <= offset) {
            span.before += 1;
        }
        start = end;
    }
    return span;
}

}  // namespace

SimulatedDesktop::SimulatedDesktop(Desktop& desktop, Console* echo)
    : desktop_(desktop), echo_(echo) {}

void SimulatedDesktop::record(TimelineEvent event) {
    timeline_.push_back({now(), std::move(event)});
}

// ---- Accessibility

bool SimulatedDesktop::isProcessTrusted() {
    return desktop_.trusted;
}

bool SimulatedDesktop::isProcessTrustedWithPrompt() {
    if (!desktop_.trusted) {
        record(PromptShown{});
        desktop_.trusted = desktop_.promptGrants;
    }
    return desktop_.trusted;
}

Element SimulatedDesktop::createSystemWideElement() {
    return std::make_shared<const SimElement>(ElementKind::systemWide);
}

AttributeResult SimulatedDesktop::copyAttributeValue(const Element& element,
                                                     std::string_view attribute) {
    const SimElement* sim = simElement(element);
    if (sim == nullptr) {
        return {axIllegalArgument, {}};
    }
    if (sim->kind == ElementKind::systemWide && attribute == "AXFocusedApplication") {
        return focusedApplication();
    }
    if (sim->kind == ElementKind::application) {
        return applicationAttribute(attribute);
    }
    if (sim->kind == ElementKind::systemWide) {
        if (attribute != "AXFocusedUIElement") {
            return {axAttributeUnsupported, {}};
        }
        if (!desktop_.focus) {
            return {axNoValue, {}};
        }
        if (const auto error = injectedError(*desktop_.focus, attribute)) {
            return {*error, {}};
        }
        return AttributeResult::success(
            Element(std::make_shared<const SimElement>(ElementKind::focus)));
    }
    // An element whose application no longer has focus is gone.
    if (!desktop_.focus) {
        return {axCannotComplete, {}};
    }
    if (const auto error = injectedError(*desktop_.focus, attribute)) {
        return {*error, {}};
    }
    return sim->kind == ElementKind::focus ? focusAttribute(*desktop_.focus, attribute)
                                           : windowAttribute(*desktop_.focus, attribute);
}

// The application in front, known to accessibility even when it reports no focused element.
AttributeResult SimulatedDesktop::focusedApplication() {
    if (desktop_.focus) {
        if (const auto error = injectedError(*desktop_.focus, "AXFocusedApplication")) {
            return {*error, {}};
        }
    }
    if (!desktop_.frontmostPid) {
        return {axNoValue, {}};
    }
    return AttributeResult::success(
        Element(std::make_shared<const SimElement>(ElementKind::application)));
}

// Its window is the focus's window.
AttributeResult SimulatedDesktop::applicationAttribute(std::string_view attribute) {
    if (attribute == "AXRole") {
        return AttributeResult::success(std::string("AXApplication"));
    }
    if (attribute != "AXFocusedWindow") {
        return {axAttributeUnsupported, {}};
    }
    if (!desktop_.focus || !desktop_.focus->window) {
        return {axNoValue, {}};
    }
    if (const auto error = injectedError(*desktop_.focus, attribute)) {
        return {*error, {}};
    }
    return AttributeResult::success(
        Element(std::make_shared<const SimElement>(ElementKind::window)));
}

AttributeResult SimulatedDesktop::focusAttribute(const Focus& focus, std::string_view attribute) {
    if (attribute == "AXRole") {
        return optionalString(focus.role);
    }
    if (attribute == "AXSubrole") {
        return optionalString(focus.subrole);
    }
    if (attribute == "AXValue") {
        return optionalString(focus.value);
    }
    if (attribute == "AXSelectedTextRange") {
        return focus.selection ? AttributeResult::success(AXValueBox{*focus.selection})
                               : AttributeResult{axNoValue, {}};
    }
    if (attribute == "AXPosition" && focus.frame) {
        return AttributeResult::success(AXValueBox{focus.frame->origin});
    }
    if (attribute == "AXSize" && focus.frame) {
        return AttributeResult::success(AXValueBox{focus.frame->size});
    }
    if (attribute == "AXWindow" && focus.window) {
        return AttributeResult::success(
            Element(std::make_shared<const SimElement>(ElementKind::window)));
    }
    return {axAttributeUnsupported, {}};
}

AttributeResult SimulatedDesktop::windowAttribute(const Focus& focus, std::string_view attribute) {
    if (!focus.window) {
        return {axCannotComplete, {}};
    }
    if (attribute == "AXRole") {
        return AttributeResult::success(std::string("AXWindow"));
    }
    if (attribute == "AXPosition") {
        return AttributeResult::success(AXValueBox{focus.window->origin});
    }
    if (attribute == "AXSize") {
        return AttributeResult::success(AXValueBox{focus.window->size});
    }
    return {axAttributeUnsupported, {}};
}

AttributeResult SimulatedDesktop::copyParameterizedAttributeValue(const Element& element,
                                                                  std::string_view attribute,
                                                                  const AttributeValue& parameter) {
    const SimElement* sim = simElement(element);
    if (sim == nullptr) {
        return {axIllegalArgument, {}};
    }
    if (sim->kind != ElementKind::focus || !desktop_.focus) {
        return {axAttributeUnsupported, {}};
    }
    if (const auto error = injectedError(*desktop_.focus, attribute)) {
        return {*error, {}};
    }
    if (attribute != "AXBoundsForRange") {
        return {axAttributeUnsupported, {}};
    }
    return boundsForRange(*desktop_.focus, parameter);
}

AttributeResult SimulatedDesktop::boundsForRange(const Focus& focus,
                                                 const AttributeValue& parameter) {
    if (!focus.boundsForRange) {
        return {axAttributeUnsupported, {}};
    }
    const auto* box = std::get_if<AXValueBox>(&parameter);
    const auto* range = box ? std::get_if<Range>(box) : nullptr;
    if (range == nullptr) {
        return {axIllegalArgument, {}};
    }
    const std::string value = focus.value.value_or("");
    if (range->location < 0 || range->length < 0 ||
        range->location > text::utf16Length(value) - range->length) {
        return {axIllegalArgument, {}};
    }
    const TextLayout& layout = focus.layout;
    const std::int64_t first = charactersAround(value, range->location).before;
    const std::int64_t last =
        range->length == 0 ? first
                           : charactersAround(value, range->location + range->length).touched;
    const Rect bounds{{layout.x + static_cast<double>(first) * layout.charWidth, layout.y},
                      {static_cast<double>(last - first) * layout.charWidth, layout.lineHeight}};
    return AttributeResult::success(AXValueBox{bounds});
}

AXError SimulatedDesktop::setAttributeValue(const Element& element, std::string_view attribute,
                                            const AttributeValue& value) {
    const SimElement* sim = simElement(element);
    AXError result = axIllegalArgument;
    if (sim != nullptr) {
        if (sim->kind != ElementKind::focus) {
            result = axAttributeUnsupported;
        } else if (!desktop_.focus) {
            result = axCannotComplete;
        } else {
            result = setFocusAttribute(*desktop_.focus, attribute, value);
        }
    }
    record(AttributeSet{std::string(attribute), value, result});
    return result;
}

AXError SimulatedDesktop::setFocusAttribute(Focus& focus, std::string_view attribute,
                                            const AttributeValue& value) {
    if (const auto error = injectedError(focus, attribute)) {
        return *error;
    }
    if (!contains(focus.settable, attribute)) {
        return axAttributeUnsupported;
    }
    selectionAnchor_.reset();
    if (attribute == "AXValue") {
        const auto* string = std::get_if<std::string>(&value);
        if (string == nullptr) {
            return axIllegalArgument;
        }
        if (desktop_.faults.valueWritesIgnored) {
            return axSuccess;
        }
        // A field given a whole new value puts the caret after it.
        focus.value = *string;
        focus.selection = Range{text::utf16Length(*string), 0};
        return axSuccess;
    }
    if (attribute == "AXSelectedTextRange") {
        const auto* box = std::get_if<AXValueBox>(&value);
        const auto* range = box ? std::get_if<Range>(box) : nullptr;
        const std::string current = focus.value.value_or("");
        if (range == nullptr || range->location < 0 || range->length < 0 ||
            range->location > text::utf16Length(current) - range->length) {
            return axIllegalArgument;
        }
        focus.selection = *range;
        return axSuccess;
    }
    return axAttributeUnsupported;
}

SettableResult SimulatedDesktop::isAttributeSettable(const Element& element,
                                                     std::string_view attribute) {
    const SimElement* sim = simElement(element);
    if (sim == nullptr) {
        return {axIllegalArgument, false};
    }
    if (sim->kind != ElementKind::focus || !desktop_.focus) {
        return {axSuccess, false};
    }
    if (const auto error = injectedError(*desktop_.focus, attribute)) {
        return {*error, false};
    }
    return {axSuccess, contains(desktop_.focus->settable, attribute)};
}

std::optional<ProcessId> SimulatedDesktop::processIdentifier(const Element& element) {
    const SimElement* sim = simElement(element);
    if (sim == nullptr || sim->kind == ElementKind::systemWide) {
        return std::nullopt;
    }
    if (sim->kind == ElementKind::application) {
        return desktop_.frontmostPid;
    }
    if (!desktop_.focus) {
        return std::nullopt;
    }
    return desktop_.focus->pid;
}

// ---- Workspace

std::optional<RunningApplication> SimulatedDesktop::frontmostApplication() {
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
    return ++pasteboardChangeCount_;
}

bool SimulatedDesktop::setString(std::string_view string, std::string_view type) {
    std::erase_if(desktop_.pasteboard, [type](const PasteboardEntry& e) { return e.type == type; });
    desktop_.pasteboard.push_back({std::string(type), std::string(string), false});
    record(PasteboardChanged{PasteboardChanged::Operation::setString, std::string(type),
                             std::string(string)});
    return true;
}

bool SimulatedDesktop::setData(std::string_view bytes, std::string_view type) {
    std::erase_if(desktop_.pasteboard, [type](const PasteboardEntry& e) { return e.type == type; });
    desktop_.pasteboard.push_back({std::string(type), std::string(bytes), true});
    record(PasteboardChanged{PasteboardChanged::Operation::setData, std::string(type),
                             std::string(bytes)});
    return true;
}

// ---- Events

std::unique_ptr<EventSource> SimulatedDesktop::createEventSource(EventSourceState) {
    return std::make_unique<SimEventSource>(++eventSourcesCreated_);
}

std::unique_ptr<Event> SimulatedDesktop::createKeyboardEvent(const EventSource* source,
                                                             VirtualKey key, bool keyDown) {
    return std::make_unique<SimKeyboardEvent>(
        KeyPosted{key, keyDown, std::nullopt, std::nullopt, sourceId(source)});
}

std::unique_ptr<Event> SimulatedDesktop::createMouseEvent(const EventSource* source,
                                                          MouseEventType type, Point location,
                                                          MouseButton) {
    return std::make_unique<SimMouseEvent>(MousePosted{type, location, sourceId(source)});
}

EditingUnits SimulatedDesktop::editingUnits() {
    if (desktop_.faults.reportedUnits) {
        return *desktop_.faults.reportedUnits;
    }
    return desktop_.focus ? desktop_.focus->units : EditingUnits{};
}

// The desktop knows which application drops what lies beyond the Basic Multilingual Plane.
bool SimulatedDesktop::takesTypedCharacter(std::u16string_view character) {
    return !desktop_.faults.beyondBmpDropped || !text::reachesBeyondBmp(character);
}

bool SimulatedDesktop::post(EventTapLocation, const Event& event) {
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
    return desktop_.focus && desktop_.focus->value && desktop_.frontmostPid == desktop_.focus->pid;
}

void SimulatedDesktop::deliverKey(const KeyPosted& key) {
    if (!key.down || !focusTakesInput()) {
        return;
    }
    TextField field(*desktop_.focus, selectionAnchor_);
    const EventFlags flags = key.flags.value_or(0);
    const bool shift = (flags & shiftFlag) != 0;
    const bool command = (flags & commandFlag) != 0;
    if (key.text) {
        const auto& dropped = desktop_.faults.droppedCharacters;
        const bool drop = std::ranges::find(dropped, charactersTyped_++) != dropped.end() ||
                          !takesTypedCharacter(*key.text);
        if (const auto typed = text::fromUtf16(*key.text); typed && !drop) {
            field.insert(*typed);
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
            if (shift && command) {
                field.selectToStart();
            }
            break;
        case keyV:
            if (command) {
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
    if (y >= layout.y && y < layout.y + layout.lineHeight) {
        TextField(*desktop_.focus, selectionAnchor_).placeCaretAt(mouse.location);
    }
}

EventFlags SimulatedDesktop::flagsState(EventSourceState state) {
    if (state != EventSourceState::combinedSessionState) {
        return 0;
    }
    const Modifiers& modifiers = desktop_.modifiers;
    const bool held =
        !modifiers.releasedAtMs || nowNanoseconds_ < *modifiers.releasedAtMs * 1'000'000;
    return held ? modifiers.flags : 0;
}

// ---- Clock

double SimulatedDesktop::now() {
    return static_cast<double>(nowNanoseconds_) / 1e9;
}

void SimulatedDesktop::sleep(double seconds) {
    record(Slept{seconds});
    // Whole nanoseconds, so that many short sleeps add up without drift.
    if (seconds > 0) {
        nowNanoseconds_ += std::llround(seconds * 1e9);
    }
}

// ---- Console

void SimulatedDesktop::writeStandardOutput(std::string_view bytes) {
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
