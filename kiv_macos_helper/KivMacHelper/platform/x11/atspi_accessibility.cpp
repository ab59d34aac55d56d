#include "KivMacHelper/platform/x11/atspi_accessibility.h"

#include <atspi/atspi.h>

#include <memory>
#include <string>

#include "KivMacHelper/platform/x11/accessibility_bus.h"
#include "KivMacHelper/platform/x11/text_offsets.h"

namespace kiv::platform::x11 {
namespace {

struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, ObjectUnref>;

struct FreeWithGlib {
    void operator()(void* memory) const { g_free(memory); }
};

// Collects a call's error and frees it.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() {
        if (error_ != nullptr) {
            g_error_free(error_);
        }
    }
    GError** out() { return &error_; }
    bool failed() const { return error_ != nullptr; }

private:
    GError* error_ = nullptr;
};

class SystemWideElement final : public ElementRef {};

class AtspiElement final : public ElementRef {
public:
    explicit AtspiElement(AtspiAccessible* object) : object_(object) {}
    AtspiAccessible* get() const { return object_.get(); }

private:
    Owned<AtspiAccessible> object_;
};

AtspiAccessible* accessibleOf(const Element& element) {
    const auto* ours = dynamic_cast<const AtspiElement*>(element.get());
    return ours != nullptr ? ours->get() : nullptr;
}

Element wrap(AtspiAccessible* object) {
    return std::make_shared<const AtspiElement>(object);
}

const char* roleName(AtspiRole role) {
    switch (role) {
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_EDITBAR:
            return "AXTextField";
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_PARAGRAPH:
        case ATSPI_ROLE_DOCUMENT_TEXT:
        case ATSPI_ROLE_TERMINAL:
            return "AXTextArea";
        case ATSPI_ROLE_PASSWORD_TEXT:
            return "AXSecureTextField";
        case ATSPI_ROLE_COMBO_BOX:
            return "AXComboBox";
        case ATSPI_ROLE_PUSH_BUTTON:
        case ATSPI_ROLE_TOGGLE_BUTTON:
            return "AXButton";
        case ATSPI_ROLE_PUSH_BUTTON_MENU:
            return "AXMenuButton";
        case ATSPI_ROLE_CHECK_BOX:
            return "AXCheckBox";
        case ATSPI_ROLE_RADIO_BUTTON:
            return "AXRadioButton";
        case ATSPI_ROLE_MENU_ITEM:
            return "AXMenuItem";
        case ATSPI_ROLE_LABEL:
        case ATSPI_ROLE_STATIC:
            return "AXStaticText";
        case ATSPI_ROLE_IMAGE:
            return "AXImage";
        case ATSPI_ROLE_SLIDER:
            return "AXSlider";
        case ATSPI_ROLE_SPIN_BUTTON:
            return "AXIncrementor";
        case ATSPI_ROLE_PAGE_TAB_LIST:
            return "AXTabGroup";
        case ATSPI_ROLE_TOOL_BAR:
            return "AXToolbar";
        case ATSPI_ROLE_FRAME:
        case ATSPI_ROLE_WINDOW:
        case ATSPI_ROLE_DIALOG:
            return "AXWindow";
        case ATSPI_ROLE_PANEL:
        case ATSPI_ROLE_FILLER:
        case ATSPI_ROLE_SCROLL_PANE:
            return "AXGroup";
        default:
            return "AXUnknown";
    }
}

bool isWindowRole(AtspiRole role) {
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG;
}

bool hasState(AtspiAccessible* object, AtspiStateType state) {
    const Owned<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    return states && atspi_state_set_contains(states.get(), state);
}

// A search field says so in the roles it publishes for the web ("searchbox").
bool isSearchField(AtspiAccessible* object) {
    ErrorSlot error;
    GHashTable* attributes = atspi_accessible_get_attributes(object, error.out());
    if (attributes == nullptr) {
        return false;
    }
    const auto* roles = static_cast<const gchar*>(g_hash_table_lookup(attributes, "xml-roles"));
    const bool search =
        roles != nullptr && std::string_view(roles).find("searchbox") != std::string_view::npos;
    g_hash_table_unref(attributes);
    return search;
}

std::optional<std::string> textOf(AtspiText* text) {
    ErrorSlot error;
    std::unique_ptr<gchar, FreeWithGlib> contents(atspi_text_get_text(text, 0, -1, error.out()));
    if (error.failed() || !contents) {
        return std::nullopt;
    }
    return std::string(contents.get());
}

struct CodePointRange {
    gint start = 0;
    gint end = 0;
};

CodePointRange toCodePoints(std::string_view text, Range range) {
    const auto start = codePointOffsetOfUtf16(text, range.location, false);
    const auto end = codePointOffsetOfUtf16(text, range.location + range.length, true);
    return {static_cast<gint>(start), static_cast<gint>(end)};
}

Range toUtf16(std::string_view text, gint start, gint end) {
    const auto location = utf16OffsetOfCodePoint(text, start);
    return {location, utf16OffsetOfCodePoint(text, end) - location};
}

AttributeResult success(AttributeValue value) {
    return {axSuccess, std::move(value)};
}
AttributeResult failure(AXError error) {
    return {error, std::monostate{}};
}

Rect rectOf(const AtspiRect& rect) {
    return {{static_cast<double>(rect.x), static_cast<double>(rect.y)},
            {static_cast<double>(rect.width), static_cast<double>(rect.height)}};
}

AttributeResult selectedRange(AtspiAccessible* object) {
    const Owned<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (!text) {
        return failure(axAttributeUnsupported);
    }
    const auto contents = textOf(text.get());
    if (!contents) {
        return failure(axCannotComplete);
    }
    ErrorSlot error;
    if (atspi_text_get_n_selections(text.get(), error.out()) > 0) {
        ErrorSlot selectionError;
        const std::unique_ptr<AtspiRange, FreeWithGlib> selection(
            atspi_text_get_selection(text.get(), 0, selectionError.out()));
        if (selection && !selectionError.failed()) {
            return success(
                AXValueBox{toUtf16(*contents, selection->start_offset, selection->end_offset)});
        }
    }
    ErrorSlot caretError;
    const gint caret = atspi_text_get_caret_offset(text.get(), caretError.out());
    if (caretError.failed() || caret < 0) {
        return failure(axCannotComplete);
    }
    return success(AXValueBox{toUtf16(*contents, caret, caret)});
}

AttributeResult componentGeometry(AtspiAccessible* object, bool position) {
    const Owned<AtspiComponent> component(atspi_accessible_get_component_iface(object));
    if (!component) {
        return failure(axAttributeUnsupported);
    }
    ErrorSlot error;
    const std::unique_ptr<AtspiRect, FreeWithGlib> extents(
        atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out()));
    if (!extents || error.failed()) {
        return failure(axCannotComplete);
    }
    const Rect rect = rectOf(*extents);
    return position ? success(AXValueBox{rect.origin}) : success(AXValueBox{rect.size});
}

AttributeResult windowOf(AtspiAccessible* object) {
    Owned<AtspiAccessible> current(static_cast<AtspiAccessible*>(g_object_ref(object)));
    while (current) {
        ErrorSlot error;
        if (isWindowRole(atspi_accessible_get_role(current.get(), error.out()))) {
            return success(wrap(current.release()));
        }
        ErrorSlot parentError;
        current.reset(atspi_accessible_get_parent(current.get(), parentError.out()));
    }
    return failure(axNoValue);
}

AttributeResult boundsForRange(AtspiAccessible* object, Range range) {
    const Owned<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (!text) {
        return failure(axAttributeUnsupported);
    }
    const auto contents = textOf(text.get());
    if (!contents) {
        return failure(axCannotComplete);
    }
    const CodePointRange span = toCodePoints(*contents, range);
    ErrorSlot error;
    std::unique_ptr<AtspiRect, FreeWithGlib> extents;
    if (span.end > span.start) {
        extents.reset(atspi_text_get_range_extents(text.get(), span.start, span.end,
                                                   ATSPI_COORD_TYPE_SCREEN, error.out()));
    } else {
        // An empty range is the caret's line at that offset: the left edge of the character
        // there, or the right edge of the last one at the end of the text.
        const gint count = atspi_text_get_character_count(text.get(), error.out());
        const bool atEnd = span.start >= count && count > 0;
        extents.reset(atspi_text_get_character_extents(text.get(), atEnd ? count - 1 : span.start,
                                                       ATSPI_COORD_TYPE_SCREEN, error.out()));
        if (extents && extents->width >= 0) {
            extents->x += atEnd ? extents->width : 0;
            extents->width = 0;
        }
    }
    // A toolkit that cannot place the characters answers with negative extents.
    if (!extents || error.failed() || extents->width < 0 || extents->height < 0) {
        return failure(axCannotComplete);
    }
    return success(AXValueBox{rectOf(*extents)});
}

AXError setValue(AtspiAccessible* object, const std::string& value) {
    const Owned<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
    if (!editable) {
        return axAttributeUnsupported;
    }
    ErrorSlot error;
    const bool done =
        atspi_editable_text_set_text_contents(editable.get(), value.c_str(), error.out());
    return done && !error.failed() ? axSuccess : axCannotComplete;
}

AXError setSelectedRange(AtspiAccessible* object, Range range) {
    const Owned<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (!text) {
        return axAttributeUnsupported;
    }
    const auto contents = textOf(text.get());
    if (!contents || range.location < 0 || range.length < 0) {
        return axIllegalArgument;
    }
    const CodePointRange span = toCodePoints(*contents, range);
    ErrorSlot error;
    bool done = false;
    if (span.end == span.start) {
        // A caret: no selection left, the caret at the offset.
        while (atspi_text_get_n_selections(text.get(), nullptr) > 0 &&
               atspi_text_remove_selection(text.get(), 0, nullptr)) {
        }
        done = atspi_text_set_caret_offset(text.get(), span.start, error.out());
    } else {
        done = atspi_text_set_selection(text.get(), 0, span.start, span.end, nullptr) ||
               atspi_text_add_selection(text.get(), span.start, span.end, error.out());
    }
    return done && !error.failed() ? axSuccess : axCannotComplete;
}

std::optional<gint> processOf(AtspiAccessible* object) {
    ErrorSlot error;
    const guint pid = atspi_accessible_get_process_id(object, error.out());
    if (error.failed() || pid == 0) {
        return std::nullopt;
    }
    return static_cast<gint>(pid);
}

// The focused object under `root`, asked of the application in one call.
AtspiAccessible* focusedUnder(AtspiAccessible* root) {
    const Owned<AtspiCollection> collection(atspi_accessible_get_collection_iface(root));
    if (!collection) {
        return nullptr;
    }
    const Owned<AtspiStateSet> focused(atspi_state_set_new(nullptr));
    atspi_state_set_add(focused.get(), ATSPI_STATE_FOCUSED);
    const Owned<AtspiMatchRule> rule(atspi_match_rule_new(
        focused.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
        ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
    ErrorSlot error;
    GArray* matches = atspi_collection_get_matches(
        collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, error.out());
    if (matches == nullptr) {
        return nullptr;
    }
    AtspiAccessible* found = nullptr;
    for (guint index = 0; index < matches->len; ++index) {
        auto* match = g_array_index(matches, AtspiAccessible*, index);
        if (found == nullptr) {
            found = match;
        } else {
            g_object_unref(match);
        }
    }
    g_array_free(matches, TRUE);
    return found;
}

// How long an element's text and caret must stay unchanged to count as settled.
constexpr double quietInterval = 0.005;

// Drops the library's warnings: standard error belongs to the program's own answer.
GLogWriterOutput silentWriter(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

AtspiAccessibility::AtspiAccessibility(Clock& clock,
                                       std::function<std::optional<ProcessId>()> activeProcess,
                                       std::function<bool()> settleInput)
    : clock_(clock),
      activeProcess_(std::move(activeProcess)),
      settleInput_(std::move(settleInput)) {}

// Keys reach an application through the X server and accessibility requests through the
// accessibility bus, and it may serve a request before the keys sent ahead of it: a caret moved
// then lands in the middle of the typing. So once input was posted, the element is first given
// time to take it in: the application has read the keys (settleInput), and its text and caret
// have stopped changing.
void AtspiAccessibility::settle(const Element& element) {
    if (!settleInput_ || !settleInput_()) {
        return;
    }
    AtspiAccessible* object = accessibleOf(element);
    const Owned<AtspiText> text(object != nullptr ? atspi_accessible_get_text_iface(object)
                                                  : nullptr);
    if (!text) {
        return;
    }
    const auto snapshot = [&text] {
        return std::pair(atspi_text_get_character_count(text.get(), nullptr),
                         atspi_text_get_caret_offset(text.get(), nullptr));
    };
    auto previous = snapshot();
    for (int check = 0; check < 100; ++check) {
        clock_.sleep(quietInterval);
        const auto current = snapshot();
        if (current == previous) {
            return;
        }
        previous = current;
    }
}

AtspiAccessibility::~AtspiAccessibility() {
    if (connected_) {
        atspi_exit();
    }
}

bool AtspiAccessibility::isProcessTrusted() {
    return readAccessibilityBusStatus().enabled;
}

bool AtspiAccessibility::isProcessTrustedWithPrompt() {
    const auto status = readAccessibilityBusStatus();
    if (status.enabled || !status.reachable) {
        return status.enabled;
    }
    return enableAccessibility().enabled;
}

bool AtspiAccessibility::connect() {
    if (connected_) {
        return true;
    }
    if (!readAccessibilityBusStatus().reachable) {
        return false;
    }
    g_log_set_writer_func(silentWriter, nullptr, nullptr);
    connected_ = atspi_init() == 0;
    return connected_;
}

Element AtspiAccessibility::createSystemWideElement() {
    return std::make_shared<const SystemWideElement>();
}

AttributeResult AtspiAccessibility::focusedElement() {
    if (!connect()) {
        return failure(axCannotComplete);
    }
    const auto pid = activeProcess_ ? activeProcess_() : std::nullopt;
    const Owned<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return failure(axCannotComplete);
    }
    const gint applications = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint index = 0; index < applications; ++index) {
        const Owned<AtspiAccessible> application(
            atspi_accessible_get_child_at_index(desktop.get(), index, nullptr));
        if (!application || (pid && processOf(application.get()) != *pid)) {
            continue;
        }
        // The active window first; an application that does not mark one is searched whole.
        const gint windows = atspi_accessible_get_child_count(application.get(), nullptr);
        for (gint windowIndex = 0; windowIndex < windows; ++windowIndex) {
            const Owned<AtspiAccessible> window(
                atspi_accessible_get_child_at_index(application.get(), windowIndex, nullptr));
            if (window && hasState(window.get(), ATSPI_STATE_ACTIVE)) {
                if (AtspiAccessible* focused = focusedUnder(window.get())) {
                    return success(wrap(focused));
                }
            }
        }
        if (AtspiAccessible* focused = focusedUnder(application.get())) {
            return success(wrap(focused));
        }
    }
    return failure(axNoValue);
}

AttributeResult AtspiAccessibility::copyAttributeValue(const Element& element,
                                                       std::string_view attribute) {
    if (dynamic_cast<const SystemWideElement*>(element.get()) != nullptr) {
        return attribute == "AXFocusedUIElement" ? focusedElement()
                                                 : failure(axAttributeUnsupported);
    }
    AtspiAccessible* object = accessibleOf(element);
    if (object == nullptr) {
        return failure(axIllegalArgument);
    }
    settle(element);
    if (attribute == "AXRole" || attribute == "AXSubrole") {
        ErrorSlot error;
        const AtspiRole role = atspi_accessible_get_role(object, error.out());
        if (error.failed()) {
            return failure(axCannotComplete);
        }
        if (attribute == "AXRole") {
            return success(std::string(roleName(role)));
        }
        return role == ATSPI_ROLE_ENTRY && isSearchField(object)
                   ? success(std::string("AXSearchField"))
                   : failure(axNoValue);
    }
    if (attribute == "AXValue") {
        const Owned<AtspiText> text(atspi_accessible_get_text_iface(object));
        if (!text) {
            return failure(axAttributeUnsupported);
        }
        const auto contents = textOf(text.get());
        return contents ? success(*contents) : failure(axCannotComplete);
    }
    if (attribute == "AXSelectedTextRange") {
        return selectedRange(object);
    }
    if (attribute == "AXPosition" || attribute == "AXSize") {
        return componentGeometry(object, attribute == "AXPosition");
    }
    if (attribute == "AXWindow") {
        return windowOf(object);
    }
    return failure(axAttributeUnsupported);
}

AttributeResult AtspiAccessibility::copyParameterizedAttributeValue(
    const Element& element, std::string_view attribute, const AttributeValue& parameter) {
    AtspiAccessible* object = accessibleOf(element);
    const auto* box = std::get_if<AXValueBox>(&parameter);
    const auto* range = box != nullptr ? std::get_if<Range>(box) : nullptr;
    if (object == nullptr || attribute != "AXBoundsForRange") {
        return failure(axAttributeUnsupported);
    }
    if (range == nullptr || range->location < 0 || range->length < 0) {
        return failure(axIllegalArgument);
    }
    settle(element);
    return boundsForRange(object, *range);
}

AXError AtspiAccessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                              const AttributeValue& value) {
    AtspiAccessible* object = accessibleOf(element);
    if (object == nullptr) {
        return axIllegalArgument;
    }
    settle(element);
    if (attribute == "AXValue") {
        const auto* text = std::get_if<std::string>(&value);
        return text != nullptr ? setValue(object, *text) : axIllegalArgument;
    }
    if (attribute == "AXSelectedTextRange") {
        const auto* box = std::get_if<AXValueBox>(&value);
        const auto* range = box != nullptr ? std::get_if<Range>(box) : nullptr;
        return range != nullptr ? setSelectedRange(object, *range) : axIllegalArgument;
    }
    return axAttributeUnsupported;
}

SettableResult AtspiAccessibility::isAttributeSettable(const Element& element,
                                                       std::string_view attribute) {
    AtspiAccessible* object = accessibleOf(element);
    if (object == nullptr) {
        return {axIllegalArgument, false};
    }
    if (attribute == "AXValue") {
        const Owned<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
        return {axSuccess, editable && hasState(object, ATSPI_STATE_EDITABLE)};
    }
    if (attribute == "AXSelectedTextRange") {
        const Owned<AtspiText> text(atspi_accessible_get_text_iface(object));
        return {axSuccess, text && (hasState(object, ATSPI_STATE_EDITABLE) ||
                                    hasState(object, ATSPI_STATE_SELECTABLE_TEXT))};
    }
    return {axSuccess, false};
}

std::optional<ProcessId> AtspiAccessibility::processIdentifier(const Element& element) {
    AtspiAccessible* object = accessibleOf(element);
    if (object == nullptr) {
        return std::nullopt;
    }
    return processOf(object);
}

}  // namespace kiv::platform::x11
