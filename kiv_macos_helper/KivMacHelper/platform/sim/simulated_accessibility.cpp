// The simulated desktop's accessibility: the system-wide element, the application in front, its
// focused element and window, and the field behind the focus.
#include <algorithm>

#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::sim {
namespace {

enum class ElementKind { systemWide, application, focus, window };

// An element carries only its kind and no copy of the desktop. Each query reads desktop_ at the
// time of the call, so an element obtained earlier answers for the focus of that moment.
class SimElement final : public ElementRef {
public:
    explicit SimElement(ElementKind elementKind) : kind(elementKind) {}
    const ElementKind kind;
};

// Elements of another backend are not ours to answer for.
const SimElement* simElement(const Element& element) {
    // The cast also gives null for an empty element, so callers treat it like a foreign one.
    return dynamic_cast<const SimElement*>(element.get());
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Errors are keyed by attribute name alone, not by element: an entry for AXPosition applies to the
// focused element and to its window alike.
std::optional<AXError> injectedError(const Focus& focus, std::string_view attribute) {
    const auto found = focus.errors.find(std::string(attribute));
    if (found == focus.errors.end()) {
        return std::nullopt;
    }
    return found->second;
}

// An empty string is still a success; only an absent one reports axNoValue.
AttributeResult optionalString(const std::optional<std::string>& value) {
    return value ? AttributeResult::success(*value) : AttributeResult{axNoValue, {}};
}

// The characters of `text` that lie wholly before UTF-16 offset `offset`, and those that start
// before it: equal unless the offset falls inside a character.
struct CharacterSpan {
    std::int64_t before = 0;
    std::int64_t touched = 0;
};

// Walks the characters while adding up their UTF-16 lengths. In "a😀b" the lengths are 1, 2 and 1,
// so offset 2 falls inside the emoji and gives before 1, touched 2, while offset 3 gives 2 for
// both.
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

bool SimulatedDesktop::isProcessTrusted() {
    return desktop_.trusted;
}

// The answer to the prompt is stored, so a grant also shows in later isProcessTrusted calls and no
// second prompt is recorded. After a refusal, the next call here records another prompt.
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
    // Handled before the focus checks because an application can be in front while nothing has
    // focus. The application branch below comes early for the same reason.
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
    // Injected errors come before the attribute is looked at, so they also win over an absent
    // value or an unsupported name. For a window element they even win over the check that the
    // window exists.
    if (const auto error = injectedError(*desktop_.focus, attribute)) {
        return {*error, {}};
    }
    return sim->kind == ElementKind::focus ? focusAttribute(*desktop_.focus, attribute)
                                           : windowAttribute(*desktop_.focus, attribute);
}

// The application in front, known to accessibility even when it reports no focused element.
AttributeResult SimulatedDesktop::focusedApplication() {
    // Injected errors are stored in the focus, so without one there is none to apply and only
    // frontmostPid decides the result.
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
    // The window's absence is tested before the injected error, so an error set for
    // AXFocusedWindow shows only when there is a window to return.
    if (!desktop_.focus || !desktop_.focus->window) {
        return {axNoValue, {}};
    }
    if (const auto error = injectedError(*desktop_.focus, attribute)) {
        return {*error, {}};
    }
    return AttributeResult::success(
        Element(std::make_shared<const SimElement>(ElementKind::window)));
}

// A missing role, subrole, value or selection reports axNoValue, since the attribute exists but is
// empty. A missing frame or window instead falls through to axAttributeUnsupported, as if the
// element did not have the attribute at all.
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
    // A window element can outlive the window it was made for; this is the same answer an element
    // gets once the focus is gone.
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
    // Checked before the name, so an error can be injected for a parameterized attribute that is
    // otherwise unsupported.
    if (const auto error = injectedError(*desktop_.focus, attribute)) {
        return {*error, {}};
    }
    if (attribute != "AXBoundsForRange") {
        return {axAttributeUnsupported, {}};
    }
    return boundsForRange(*desktop_.focus, parameter);
}

// Lays the whole value out on a single line of equal-width cells, one per character, starting at
// the layout's x and y. Line breaks get no special treatment.
AttributeResult SimulatedDesktop::boundsForRange(const Focus& focus,
                                                 const AttributeValue& parameter) {
    if (!focus.boundsForRange) {
        return {axAttributeUnsupported, {}};
    }
    const auto* box = std::get_if<AXValueBox>(&parameter);
    // The parameter has to be a boxed Range; another type, boxed or not, is an illegal argument.
    const auto* range = box ? std::get_if<Range>(box) : nullptr;
    if (range == nullptr) {
        return {axIllegalArgument, {}};
    }
    const std::string value = focus.value.value_or("");
    // Subtracting the length avoids the overflow that location + length could cause with huge
    // values, and relies on the sign checks before it. A location equal to the text's length with
    // length 0 passes: that is the caret at the end.
    if (range->location < 0 || range->length < 0 ||
        range->location > text::utf16Length(value) - range->length) {
        return {axIllegalArgument, {}};
    }
    const TextLayout& layout = focus.layout;
    // The start is rounded down and the end up to whole characters, so a range that cuts a
    // character covers its full cell. In "a😀b", location 2 and length 1 give first 1 and last 2;
    // with x 10 and charWidth 8 the bounds start at 18 and are 8 wide. An empty range reuses
    // first, because rounding its end up would give a caret inside a character a width.
    const std::int64_t first = charactersAround(value, range->location).before;
    const std::int64_t last =
        range->length == 0 ? first
                           : charactersAround(value, range->location + range->length).touched;
    const Rect bounds{{layout.x + static_cast<double>(first) * layout.charWidth, layout.y},
                      {static_cast<double>(last - first) * layout.charWidth, layout.lineHeight}};
    return AttributeResult::success(AXValueBox{bounds});
}

// Applies the write first and records it afterwards with its result, so refused writes and writes
// to foreign elements appear in the record too.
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
    // The injected error and the settable list are checked before anything changes, so a write
    // stopped by either leaves the value, the selection and the anchor as they were.
    if (const auto error = injectedError(focus, attribute)) {
        return *error;
    }
    if (!contains(focus.settable, attribute)) {
        return axAttributeUnsupported;
    }
    // Reached once the attribute is accepted as settable, so the anchor is dropped even if the
    // value then proves to have the wrong type or is ignored.
    selectionAnchor_.reset();
    if (attribute == "AXValue") {
        const auto* string = std::get_if<std::string>(&value);
        if (string == nullptr) {
            return axIllegalArgument;
        }
        // Reports success while value and selection stay unchanged, so a caller can notice only by
        // reading the field back.
        if (desktop_.faults.valueWritesIgnored) {
            return axSuccess;
        }
        // A field given a whole new value puts the caret after it.
        focus.value = *string;
        // The caret is counted in UTF-16 units, not bytes: writing "a😀" puts it at 3, although the
        // string is 5 bytes long.
        focus.selection = Range{text::utf16Length(*string), 0};
        return axSuccess;
    }
    if (attribute == "AXSelectedTextRange") {
        const auto* box = std::get_if<AXValueBox>(&value);
        const auto* range = box ? std::get_if<Range>(box) : nullptr;
        const std::string current = focus.value.value_or("");
        // The same bounds rule as in boundsForRange, with an absent value counted as empty text,
        // so only location 0 with length 0 fits there. The range is stored as given, even if it
        // cuts a character.
        if (range == nullptr || range->location < 0 || range->length < 0 ||
            range->location > text::utf16Length(current) - range->length) {
            return axIllegalArgument;
        }
        focus.selection = *range;
        return axSuccess;
    }
    // Being listed in settable is not enough: only the two attributes above have a write behind
    // them.
    return axAttributeUnsupported;
}

SettableResult SimulatedDesktop::isAttributeSettable(const Element& element,
                                                     std::string_view attribute) {
    const SimElement* sim = simElement(element);
    if (sim == nullptr) {
        return {axIllegalArgument, false};
    }
    // Asking about an application, a window or a lost focus succeeds with the answer no, whereas
    // setAttributeValue reports an error for the same elements.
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
    // The application answers with frontmostPid, while the focused element and its window answer
    // with the focus's own pid. These are separate fields, and nothing here makes them agree.
    if (sim->kind == ElementKind::application) {
        return desktop_.frontmostPid;
    }
    if (!desktop_.focus) {
        return std::nullopt;
    }
    return desktop_.focus->pid;
}

}  // namespace kiv::platform::sim
