/*
 * Answers macOS-style accessibility requests by translating them into AT-SPI calls. An element
 * holds just a bus name and an object path; a request wraps these in an AccessibleObject and asks
 * the application afresh, so no text or geometry is kept between requests. What is kept is the
 * connection, the last focused object and the text convention of each application. Reads and
 * writes of attributes first pass through settle(), so that they do not overtake posted keys.
 * Offsets are converted between the caller's ranges and the toolkit's by that convention, and
 * writes count as done only once the field shows them.
 */
#include "KivMacHelper/platform/x11/atspi_accessibility.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "KivMacHelper/platform/ax_names.h"
#include "KivMacHelper/platform/x11/atspi_focus_search.h"
#include "KivMacHelper/platform/x11/atspi_text_edit.h"

namespace kiv::platform::x11 {

// Numbers of the AT-SPI protocol (the states are beside the focus search).
namespace atspi {
// These values arrive in the reply to GetRole and are fixed by the protocol, so they must not be
// renumbered. A role missing here is reported as ax::unknownRole.
enum Role : std::uint32_t {
    checkBox = 7,
    comboBox = 11,
    dialog = 16,
    filler = 20,
    frame = 23,
    image = 27,
    label = 29,
    menuItem = 35,
    pageTabList = 38,
    panel = 39,
    passwordText = 40,
    pushButton = 43,
    radioButton = 44,
    scrollPane = 49,
    slider = 51,
    spinButton = 52,
    terminal = 60,
    text = 61,
    toggleButton = 62,
    toolBar = 63,
    window = 69,
    paragraph = 73,
    editbar = 77,
    entry = 79,
    documentText = 94,
    staticText = 116,
    pushButtonMenu = 129,
};
// Used for all four criteria of the match rule in focusedDescendant(): with "match all", an empty
// list of attributes, roles or interfaces excludes nothing.
constexpr gint32 matchAll = 1;
constexpr guint32 sortCanonical = 1;
constexpr guint32 screenCoordinates = 0;
constexpr const char* registry = "org.a11y.atspi.Registry";
// Under the registry's bus name this path is the desktop, whose children are the applications;
// under an application's own bus name it is that application's root object.
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
}  // namespace atspi

namespace {

// Carries no data: its type alone tells copyAttributeValue to look up the focus. referenceOf gives
// null for it, so the other requests turn it down.
class SystemWideElement final : public ElementRef {};

// Only the address of a remote object. It does not keep that object alive: once the widget is
// gone, calls through the element simply fail.
class AtspiElement final : public ElementRef {
public:
    explicit AtspiElement(ObjectReference object) : object_(std::move(object)) {}
    const ObjectReference& object() const { return object_; }

private:
    ObjectReference object_;
};

// Windows' role bears the name of the attribute that leads to them.

const ObjectReference* referenceOf(const Element& element) {
    // The cast also gives null for an empty element or one of another kind. The returned pointer
    // points into the element and is valid only as long as the element is.
    const auto* ours = dynamic_cast<const AtspiElement*>(element.get());
    return ours != nullptr ? &ours->object() : nullptr;
}

Element wrap(ObjectReference object) {
    return std::make_shared<const AtspiElement>(std::move(object));
}

// Several AT-SPI roles fall together on one macOS role, so the result cannot be turned back. Code
// that needs the exact role, like the search field check, compares the number instead.
std::string_view roleName(std::uint32_t role) {
    switch (role) {
        case atspi::entry:
        case atspi::editbar:
            return ax::textFieldRole;
        case atspi::text:
        case atspi::paragraph:
        case atspi::documentText:
        case atspi::terminal:
            return ax::textAreaRole;
        case atspi::passwordText:
            return ax::secureTextFieldRole;
        case atspi::comboBox:
            return ax::comboBoxRole;
        case atspi::pushButton:
        case atspi::toggleButton:
            return ax::buttonRole;
        case atspi::pushButtonMenu:
            return ax::menuButtonRole;
        case atspi::checkBox:
            return ax::checkBoxRole;
        case atspi::radioButton:
            return ax::radioButtonRole;
        case atspi::menuItem:
            return ax::menuItemRole;
        case atspi::label:
        case atspi::staticText:
            return ax::staticTextRole;
        case atspi::image:
            return ax::imageRole;
        case atspi::slider:
            return ax::sliderRole;
        case atspi::spinButton:
            return ax::incrementorRole;
        case atspi::pageTabList:
            return ax::tabGroupRole;
        case atspi::toolBar:
            return ax::toolbarRole;
        case atspi::frame:
        case atspi::window:
        case atspi::dialog:
            return ax::windowRole;
        case atspi::panel:
        case atspi::filler:
        case atspi::scrollPane:
            return ax::groupRole;
        default:
            return ax::unknownRole;
    }
}

// Must name the same roles that roleName maps to ax::windowRole; otherwise windowOf could return
// an element that does not call itself a window.
bool isWindowRole(std::uint32_t role) {
    return role == atspi::frame || role == atspi::window || role == atspi::dialog;
}

AttributeResult success(AttributeValue value) {
    return {axSuccess, std::move(value)};
}
AttributeResult failure(AXError error) {
    return {error, std::monostate{}};
}

// The box is made inside the result: one made on its own and moved in is copied whole, bytes that
// its smaller alternatives leave unset included.
template <typename Value>
AttributeResult boxed(const Value& value) {
    AttributeResult result{axSuccess, {}};
    result.value.emplace<AXValueBox>(std::in_place_type<Value>, value);
    return result;
}

Rect rectOf(gint32 x, gint32 y, gint32 width, gint32 height) {
    return {{static_cast<double>(x), static_cast<double>(y)},
            {static_cast<double>(width), static_cast<double>(height)}};
}

// The calls this backend makes, one object at a time.
class AccessibleObject {
public:
    // The bus is borrowed and must outlive this object; the reference is copied. Nothing is
    // cached, so each question below costs at least one blocking round trip, and two questions may
    // see different moments.
    AccessibleObject(AccessibilityBus& bus, ObjectReference object)
        : bus_(bus), object_(std::move(object)) {}

    // An object that does not answer looks the same as one without children.
    std::vector<ObjectReference> children() const {
        std::vector<ObjectReference> found;
        const Variant reply = call("Accessible", "GetChildren", nullptr, "(a(so))");
        if (reply) {
            appendReferences(reply.get(), found);
        }
        return found;
    }
    std::optional<std::uint32_t> role() const {
        return single<guint32>("Accessible", "GetRole", nullptr, "(u)");
    }
    // The states come as a list of 32-bit words, lowest first, joined here into 64 bits. State 33,
    // for example, is bit 1 of the second word: 2 << 32 sets bit 33, and shifting right by 33
    // brings it to the bottom. A missing second word reads as zeros, and no answer as the state
    // not being set.
    bool hasState(atspi::State state) const {
        const Variant reply = call("Accessible", "GetState", nullptr, "(au)");
        if (!reply) {
            return false;
        }
        GVariantIter* words = nullptr;
        g_variant_get(reply.get(), "(au)", &words);
        guint32 word = 0;
        std::uint64_t bits = 0;
        for (unsigned index = 0; index < 2 && g_variant_iter_next(words, "u", &word); ++index) {
            bits |= std::uint64_t{word} << (32 * index);
        }
        g_variant_iter_free(words);
        return (bits >> state & 1U) != 0;
    }
    bool implements(const char* interface) const {
        const Variant reply = call("Accessible", "GetInterfaces", nullptr, "(as)");
        if (!reply) {
            return false;
        }
        GVariantIter* names = nullptr;
        g_variant_get(reply.get(), "(as)", &names);
        // Full names are compared, so asking for "Text" is not satisfied by "EditableText". An
        // application that does not answer seems to implement nothing.
        const std::string wanted = std::string("org.a11y.atspi.") + interface;
        bool found = false;
        const gchar* name = nullptr;
        while (g_variant_iter_next(names, "&s", &name)) {
            found = found || wanted == name;
        }
        g_variant_iter_free(names);
        return found;
    }
    std::optional<std::string> attribute(const char* name) const {
        const Variant reply = call("Accessible", "GetAttributes", nullptr, "(a{ss})");
        if (!reply) {
            return std::nullopt;
        }
        const Variant attributes(g_variant_get_child_value(reply.get(), 0));
        // The value is borrowed from `attributes` and has to be copied before that is released on
        // return.
        const gchar* value = nullptr;
        if (!g_variant_lookup(attributes.get(), name, "&s", &value)) {
            return std::nullopt;
        }
        return std::string(value);
    }
    std::optional<ObjectReference> parent() const {
        const Variant value = bus_.property(object_, "Accessible", "Parent");
        if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE("(so)"))) {
            return std::nullopt;
        }
        const gchar* name = nullptr;
        const gchar* path = nullptr;
        g_variant_get(value.get(), "(&s&o)", &name, &path);
        // The protocol has no empty reference: this path stands for "no object" and marks the top
        // of a tree.
        if (std::string_view(path) == "/org/a11y/atspi/null") {
            return std::nullopt;
        }
        return ObjectReference{name, path};
    }

    // The text as the toolkit publishes it. GTK 4 answers nothing to the usual "up to the end"
    // (-1), so an empty answer is asked again up to the character count.
    std::optional<std::string> publishedText() const {
        auto whole = textBetween(0, -1);
        if (whole && whole->empty()) {
            if (const auto count = characterCount(); count && *count > 0) {
                return textBetween(0, *count);
            }
        }
        return whole;
    }
    // The text the field holds.
    std::optional<std::string> text(const TextConvention& convention) const {
        auto published = publishedText();
        if (!published) {
            return std::nullopt;
        }
        return fieldText(std::move(*published), convention);
    }
    std::optional<std::string> textBetween(gint32 start, gint32 end) const {
        const Variant reply = call("Text", "GetText", g_variant_new("(ii)", start, end), "(s)");
        if (!reply) {
            return std::nullopt;
        }
        const gchar* contents = nullptr;
        g_variant_get(reply.get(), "(&s)", &contents);
        return std::string(contents);
    }
    std::optional<gint32> textProperty(const char* name) const {
        const Variant value = bus_.property(object_, "Text", name);
        if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32)) {
            return std::nullopt;
        }
        return g_variant_get_int32(value.get());
    }
    // Only the first selection counts, even where a toolkit allows several. Its ends are passed on
    // as the application gives them, not sorted; selects() therefore compares the smaller and the
    // larger one.
    std::optional<std::pair<gint32, gint32>> firstSelection() const {
        const auto count = single<gint32>("Text", "GetNSelections", nullptr, "(i)");
        if (!count || *count <= 0) {
            return std::nullopt;
        }
        const Variant reply = call("Text", "GetSelection", g_variant_new("(i)", 0), "(ii)");
        if (!reply) {
            return std::nullopt;
        }
        gint32 start = 0;
        gint32 end = 0;
        g_variant_get(reply.get(), "(ii)", &start, &end);
        return std::pair(start, end);
    }
    std::optional<Rect> characterExtents(gint32 offset) const {
        return extents(call("Text", "GetCharacterExtents",
                            g_variant_new("(iu)", offset, atspi::screenCoordinates), "(iiii)"));
    }
    std::optional<Rect> rangeExtents(gint32 start, gint32 end) const {
        return extents(call("Text", "GetRangeExtents",
                            g_variant_new("(iiu)", start, end, atspi::screenCoordinates),
                            "(iiii)"));
    }
    std::optional<Rect> componentExtents() const {
        const Variant reply = call("Component", "GetExtents",
                                   g_variant_new("(u)", atspi::screenCoordinates), "((iiii))");
        if (!reply) {
            return std::nullopt;
        }
        // Component answers with one structure inside the reply, the Text methods with four bare
        // numbers. Taking out the inner structure lets extents() read both.
        const Variant inner(g_variant_get_child_value(reply.get(), 0));
        return extents(inner);
    }
    // A method that answers whether it did what it was asked.
    bool perform(const char* interface, const char* method, GVariant* parameters) const {
        return answer(interface, method, parameters).value_or(false);
    }
    // The same; nothing when no answer came.
    std::optional<bool> answer(const char* interface, const char* method, GVariant* parameters,
                               std::optional<int> timeoutMs = std::nullopt) const {
        const Variant reply = bus_.call(object_, interface, method, parameters, "(b)", timeoutMs);
        if (!reply) {
            return std::nullopt;
        }
        gboolean value = FALSE;
        g_variant_get(reply.get(), "(b)", &value);
        return value != FALSE;
    }
    std::optional<gint32> characterCount() const { return textProperty("CharacterCount"); }
    std::optional<gint32> caretOffset() const { return textProperty("CaretOffset"); }
    std::optional<int> process() const { return bus_.processOf(object_.busName); }

    // The focused object under this one, asked of the application in one call; `answered` is
    // false when the application has no such call.
    struct FocusAnswer {
        bool answered = false;
        std::optional<ObjectReference> focused;
    };
    // The states go out in the same two-word form in which hasState reads them; the shift into the
    // first word requires a state number below 32. The null pointers become empty lists, FALSE
    // leaves the rule uninverted, and the 1 in the outer call limits the answer to one object.
    FocusAnswer focusedDescendant() const {
        GVariantBuilder states;
        g_variant_builder_init(&states, G_VARIANT_TYPE("ai"));
        g_variant_builder_add(&states, "i", gint32{1} << atspi::focused);
        g_variant_builder_add(&states, "i", 0);
        GVariant* rule =
            g_variant_new("(aiia{ss}iaiiasib)", &states, atspi::matchAll, nullptr, atspi::matchAll,
                          nullptr, atspi::matchAll, nullptr, atspi::matchAll, FALSE);
        const Variant reply =
            call("Collection", "GetMatches",
                 g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule, atspi::sortCanonical, 1, TRUE),
                 "(a(so))");
        if (!reply) {
            return {};
        }
        std::vector<ObjectReference> found;
        appendReferences(reply.get(), found);
        // An answer with an empty list means that nothing here has the focus; no answer at all
        // means that the question must be put another way. The search relies on the difference.
        return {true, found.empty() ? std::nullopt : std::optional(found.front())};
    }

private:
    Variant call(const char* interface, const char* method, GVariant* parameters,
                 const char* replyType) const {
        return bus_.call(object_, interface, method, parameters, replyType);
    }
    template <typename T>
    std::optional<T> single(const char* interface, const char* method, GVariant* parameters,
                            const char* replyType) const {
        const Variant reply = call(interface, method, parameters, replyType);
        if (!reply) {
            return std::nullopt;
        }
        T value{};
        // The reply type doubles as the format string, so T must be the C type of its single
        // member: guint32 for "(u)", gint32 for "(i)".
        g_variant_get(reply.get(), replyType, &value);
        return value;
    }
    // A toolkit that cannot place the characters answers with negative extents.
    static std::optional<Rect> extents(const Variant& reply) {
        if (!reply) {
            return std::nullopt;
        }
        gint32 x = 0;
        gint32 y = 0;
        gint32 width = 0;
        gint32 height = 0;
        g_variant_get(reply.get(), "(iiii)", &x, &y, &width, &height);
        if (width < 0 || height < 0) {
            return std::nullopt;
        }
        return rectOf(x, y, width, height);
    }

    AccessibilityBus& bus_;
    ObjectReference object_;
};

AttributeResult selectedRange(const AccessibleObject& object, const TextConvention& convention) {
    if (!object.implements("Text")) {
        return failure(axAttributeUnsupported);
    }
    // The offsets mean nothing without the text: they count in the toolkit's unit, and rangeOfSpan
    // needs the contents to convert them.
    const auto contents = object.text(convention);
    if (!contents) {
        return failure(axCannotComplete);
    }
    // An empty selection is the caret, which Chromium reports right where it gets the selection
    // wrong.
    if (const auto selection = object.firstSelection();
        selection && selection->first != selection->second) {
        return boxed(rangeOfSpan(*contents, selection->first, selection->second, convention.unit));
    }
    // A negative offset means that the toolkit knows no caret. It is reported as a failure rather
    // than as a caret at the start.
    const auto caret = object.caretOffset();
    if (!caret || *caret < 0) {
        return failure(axCannotComplete);
    }
    return boxed(rangeOfSpan(*contents, *caret, *caret, convention.unit));
}

// The extents arrive in one answer, of which one half is used. A caller that wants both position
// and size asks twice, and the element may move in between.
AttributeResult componentGeometry(const AccessibleObject& object, bool position) {
    if (!object.implements("Component")) {
        return failure(axAttributeUnsupported);
    }
    const auto rect = object.componentExtents();
    if (!rect) {
        return failure(axCannotComplete);
    }
    return position ? boxed(rect->origin) : boxed(rect->size);
}

// The walk begins at the element itself, so a window is its own window. An ancestor that does not
// tell its role is passed over, not taken as the end.
AttributeResult windowOf(AccessibilityBus& bus, const ObjectReference& start) {
    std::optional<ObjectReference> current = start;
    // A parent chain longer than any real tree means a loop.
    for (int depth = 0; current && depth < 256; ++depth) {
        const AccessibleObject object(bus, *current);
        const auto role = object.role();
        if (role && isWindowRole(*role)) {
            return success(wrap(*current));
        }
        current = object.parent();
    }
    return failure(axNoValue);
}

AttributeResult boundsForRange(const AccessibleObject& object, Range range,
                               const TextConvention& convention) {
    if (!object.implements("Text")) {
        return failure(axAttributeUnsupported);
    }
    const auto contents = object.text(convention);
    if (!contents) {
        return failure(axCannotComplete);
    }
    // The caller's range is converted to toolkit offsets before any extents are asked for. A range
    // that is still not empty is answered as one rectangle.
    const TextSpan span = spanOfRange(*contents, range, convention.unit);
    if (span.end > span.start) {
        const auto rect = object.rangeExtents(span.start, span.end);
        return rect && !isPlaceholderRect(*rect) ? boxed(*rect) : failure(axCannotComplete);
    }
    // An empty range is the caret's line at that offset: the left edge of the character there, or
    // the right edge of the last one at the end of the text.
    const gint32 count = object.characterCount().value_or(0);
    // With 5 characters, a caret at 5 has no character of its own, so character 4 is measured. In
    // an empty text there is no last character either: `atEnd` stays false and the toolkit is
    // asked about the offset as it is.
    const bool atEnd = span.start >= count && count > 0;
    const gint32 offset = atEnd ? count - 1 : span.start;
    auto rect = object.characterExtents(offset);
    if (rect && isPlaceholderRect(*rect) && offset < count) {
        // Gecko may not place a single character yet where it places the range holding it.
        rect = object.rangeExtents(offset, offset + 1);
    }
    if (!rect || isPlaceholderRect(*rect)) {
        return failure(axCannotComplete);
    }
    // The shift comes before the width is cleared because it uses it: a last character at x 100, 8
    // wide, gives a caret at x 108 with width 0. Elsewhere x stays at the character's left edge.
    rect->origin.x += atEnd ? rect->size.width : 0;
    rect->size.width = 0;
    return boxed(*rect);
}

// A change made through accessibility may show a little later than it is answered (a browser hands
// it to its renderer), so what the field shows is read for up to half a second.
constexpr double readBackInterval = 0.01;
// GTK 4 makes the selection AddSelection asks for but never answers the call; the read-back
// decides, so the answer is not waited for long.
constexpr int unansweredSelectionTimeoutMs = 250;
// 50 pauses of 0.01 s make the half second; the time the calls themselves take comes on top.
constexpr int maxReadBacks = 50;

template <typename Shows>
bool readsBack(Clock& clock, Shows shows) {
    // The check comes before the pause, so a change that shows at once costs no waiting, and one
    // last check follows the last pause: 51 checks around 50 pauses.
    for (int check = 0;; ++check) {
        if (shows()) {
            return true;
        }
        if (check == maxReadBacks) {
            return false;
        }
        clock.sleep(readBackInterval);
    }
}

bool selects(const AccessibleObject& object, TextSpan span) {
    const auto selection = object.firstSelection();
    // For a caret, an empty selection is as good as none, but the caret must be exactly at the
    // offset. A caret offset that could not be read equals no number and fails the test.
    if (span.start == span.end) {
        return (!selection || selection->first == selection->second) &&
               object.caretOffset() == span.start;
    }
    // Chromium misreports the offsets of a selection that follows a character beyond the Basic
    // Multilingual Plane, though it made the selection and puts its caret right: a selection
    // whose caret ends where asked is taken as made.
    return selection && ((std::min(selection->first, selection->second) == span.start &&
                          std::max(selection->first, selection->second) == span.end) ||
                         object.caretOffset() == span.end);
}

AXError setSelectedRange(const AccessibleObject& object, Range range,
                         const TextConvention& convention, Clock& clock) {
    if (!object.implements("Text")) {
        return axAttributeUnsupported;
    }
    const auto contents = object.text(convention);
    if (!contents || range.location < 0 || range.length < 0) {
        return axIllegalArgument;
    }
    const TextSpan span = spanOfRange(*contents, range, convention.unit);
    std::optional<bool> done;
    // Removing selection 0 again and again works because the next one moves up into its place. The
    // loop ends when none is left or when a removal is refused or unanswered. The caret is set
    // last, after the selections are gone.
    if (span.end == span.start) {
        // A caret: no selection left, the caret at the offset.
        while (object.firstSelection() &&
               object.perform("Text", "RemoveSelection", g_variant_new("(i)", 0))) {
        }
        done = object.answer("Text", "SetCaretOffset", g_variant_new("(i)", span.start));
    } else {
        // SetSelection alters an existing selection, so it may be refused when there is none;
        // AddSelection is then tried. For the span 2 to 5 the first sends (0, 2, 5), where 0 is
        // the selection's index, and the second (2, 5).
        done =
            object.answer("Text", "SetSelection", g_variant_new("(iii)", 0, span.start, span.end));
        // Comparing the optional with false holds only for an explicit refusal. Silence is a
        // different value: here it does not lead to AddSelection, and below it goes on to the
        // read-back.
        if (done == false) {
            done =
                object.answer("Text", "AddSelection", g_variant_new("(ii)", span.start, span.end),
                              unansweredSelectionTimeoutMs);
        }
    }
    // A field that refuses is taken at its word. One that agrees, or does not answer at all (GTK 4
    // makes the selection it is asked for without answering AddSelection), must then show it.
    if (done == false) {
        return axCannotComplete;
    }
    return readsBack(clock, [&] { return selects(object, span); }) ? axSuccess : axCannotComplete;
}

// Replaces the whole text when the field lets it. A field that refuses a whole new text, or
// takes it without effect (ATK's toolkits answer yes whatever happens), may still take edits:
// then only the span that changes is edited. Either way the text must then read back as written.
AXError writeText(const AccessibleObject& object, const std::string& wanted,
                  const TextConvention& convention, Clock& clock) {
    if (!object.implements("EditableText")) {
        return axAttributeUnsupported;
    }
    // A text that cannot be read is an empty optional and equals no string, so a failed read
    // counts as "not yet" and is tried again.
    const auto shows = [&] { return object.text(convention) == wanted; };
    // A refusal goes straight on to the edits; an acceptance without effect gets there only after
    // the whole read-back time has passed.
    if (object.perform("EditableText", "SetTextContents", g_variant_new("(s)", wanted.c_str())) &&
        readsBack(clock, shows)) {
        return axSuccess;
    }
    // Read again rather than reused, because the attempt above may have changed the field: edit
    // offsets worked out from an older text would hit the wrong characters.
    const auto current = object.text(convention);
    if (!current) {
        return axCannotComplete;
    }
    const TextEdit edit = editBetween(*current, wanted, convention.unit);
    // Deleting first keeps one offset valid for both steps: with a span of 2 to 4, characters 2
    // and 3 go and the new text is inserted at 2. An empty span means a pure insertion, for which
    // DeleteText is skipped.
    if (edit.span.end > edit.span.start &&
        !object.perform("EditableText", "DeleteText",
                        g_variant_new("(ii)", edit.span.start, edit.span.end))) {
        return axCannotComplete;
    }
    // The inserted length is counted in the toolkit's unit, like the offsets, and not in bytes of
    // the string. A pure deletion skips this call.
    if (!edit.insertion.empty() &&
        !object.perform("EditableText", "InsertText",
                        g_variant_new("(isi)", edit.span.start, edit.insertion.c_str(),
                                      insertionLength(edit.insertion, convention.unit)))) {
        return axCannotComplete;
    }
    return readsBack(clock, shows) ? axSuccess : axCannotComplete;
}

// How long an element's text and caret must stay unchanged to count as settled.
constexpr double quietInterval = 0.005;
// Half a second of checks at most: an element that keeps changing holds the request back no
// longer than that.
constexpr int maxQuietChecks = 100;

}  // namespace

// Both functions may be empty. Without `activeProcess` the focus is sought in all applications;
// without `settleInput` no request waits for input.
AtspiAccessibility::AtspiAccessibility(Clock& clock,
                                       std::function<std::optional<ProcessId>()> activeProcess,
                                       std::function<bool()> settleInput)
    : clock_(clock),
      activeProcess_(std::move(activeProcess)),
      settleInput_(std::move(settleInput)) {}

// Connects on first use. A failed attempt leaves `bus_` null, so the next request tries again, and
// a connection once made is kept. Methods that dereference `bus_` must have seen this return
// non-null first.
AccessibilityBus* AtspiAccessibility::bus() {
    if (!bus_) {
        bus_ = AccessibilityBus::connect();
    }
    return bus_.get();
}

// Keys reach an application through the X server and accessibility requests through the
// accessibility bus, and it may serve a request before the keys sent ahead of it: a caret moved
// then lands in the middle of the typing. So once input was posted, the element is first given
// time to take it in: the application has read the keys (settleInput), and its text and caret
// have stopped changing.
void AtspiAccessibility::settle(const Element& element) {
    // False means that there is nothing to wait for, and the request goes on without a single
    // accessibility call.
    if (!settleInput_ || !settleInput_()) {
        return;
    }
    const ObjectReference* reference = referenceOf(element);
    if (reference == nullptr || bus() == nullptr) {
        return;
    }
    const AccessibleObject object(*bus_, *reference);
    // Character count and caret are Text properties; without that interface there is nothing to
    // watch.
    if (!object.implements("Text")) {
        return;
    }
    const auto snapshot = [&object] {
        return std::pair(object.characterCount(), object.caretOffset());
    };
    // Two equal snapshots in a row end the wait. With counts of 10, 12 and 12 the first check sees
    // a change and the second returns. Two snapshots without answers are equal too, so a silent
    // element is not polled to the limit.
    auto previous = snapshot();
    for (int check = 0; check < maxQuietChecks; ++check) {
        clock_.sleep(quietInterval);
        const auto current = snapshot();
        if (current == previous) {
            return;
        }
        previous = current;
    }
}

bool AtspiAccessibility::isProcessTrusted() {
    return readAccessibilityBusStatus().enabled;
}

// When the service does not answer there is nothing to switch on, so false comes back at once.
// Otherwise the result is the state read after switching, not the mere fact of having asked.
bool AtspiAccessibility::isProcessTrustedWithPrompt() {
    const auto status = readAccessibilityBusStatus();
    if (status.enabled || !status.reachable) {
        return status.enabled;
    }
    return enableAccessibility().enabled;
}

Element AtspiAccessibility::createSystemWideElement() {
    return std::make_shared<const SystemWideElement>();
}

AttributeResult AtspiAccessibility::focusedElement() {
    AccessibilityBus* accessibilityBus = bus();
    if (accessibilityBus == nullptr) {
        return failure(axCannotComplete);
    }
    const auto pid = activeProcess_ ? activeProcess_() : std::nullopt;
    // Asking the last object whether it still has the focus takes two calls at most, against a
    // search through the applications. The process is compared as well, so that an object of
    // another application that still claims the focus is not returned.
    if (lastFocused_) {
        const AccessibleObject last(*accessibilityBus, *lastFocused_);
        if (last.hasState(atspi::focused) && (!pid || last.process() == *pid)) {
            return success(wrap(*lastFocused_));
        }
        // Dropped before the search, so that a search without result does not leave the outdated
        // object behind.
        lastFocused_.reset();
    }
    const auto found = searchFocusedElement(*accessibilityBus, pid);
    if (!found) {
        return failure(axNoValue);
    }
    lastFocused_ = *found;
    return success(wrap(*found));
}

std::optional<ObjectReference> AtspiAccessibility::searchFocusedElement(
    AccessibilityBus& accessibilityBus, std::optional<ProcessId> pid) {
    const AccessibleObject desktop(accessibilityBus, {atspi::registry, atspi::rootPath});
    for (const ObjectReference& reference : desktop.children()) {
        const AccessibleObject application(accessibilityBus, reference);
        // An application whose process cannot be told is skipped as well, because an empty
        // optional differs from every pid. Without a known active process, no application is
        // skipped.
        if (pid && application.process() != *pid) {
            continue;
        }
        // The active window first; an application that does not mark one is searched whole.
        std::vector<ObjectReference> activeWindows;
        for (const ObjectReference& windowReference : application.children()) {
            const AccessibleObject window(accessibilityBus, windowReference);
            if (window.hasState(atspi::active)) {
                activeWindows.push_back(windowReference);
                if (auto answer = window.focusedDescendant(); answer.focused) {
                    return answer.focused;
                }
            }
        }
        // Reached when no active window named a focused object. Asking the application as a whole
        // also covers a focus outside the windows marked active, and shows whether it answers such
        // a query at all.
        auto answer = application.focusedDescendant();
        if (answer.focused) {
            return answer.focused;
        }
        // An application that answered and found nothing is believed, and the search moves on to
        // the next one; the slower walk is only for those that cannot answer.
        if (!answer.answered) {
            // No Collection interface (GTK 4, Qt): the tree is walked instead.
            if (activeWindows.empty()) {
                activeWindows.push_back(reference);
            }
            const AccessibleTreeReader tree = busTreeReader(accessibilityBus);
            for (const ObjectReference& root : activeWindows) {
                // The windows marked active are walked in the order the application lists them,
                // and the first focused object ends the search.
                if (auto found = searchFocusedObject(tree, root, clock_).focused) {
                    return found;
                }
            }
        }
    }
    return std::nullopt;
}

// Needs a known active process: unlike the focus search it does not fall back to all applications
// but returns an empty string, as it also does when no matching application gives a name.
std::string AtspiAccessibility::frontmostToolkit() {
    const auto pid = activeProcess_ ? activeProcess_() : std::nullopt;
    if (!pid || bus() == nullptr) {
        return {};
    }
    const AccessibleObject desktop(*bus_, {atspi::registry, atspi::rootPath});
    for (const ObjectReference& reference : desktop.children()) {
        if (AccessibleObject(*bus_, reference).process() == *pid) {
            const Variant name = bus_->property(reference, "Application", "ToolkitName");
            if (name && g_variant_is_of_type(name.get(), G_VARIANT_TYPE_STRING)) {
                return g_variant_get_string(name.get(), nullptr);
            }
        }
    }
    return {};
}

// The convention belongs to the application, not to the object, so it is worked out once per bus
// name and then kept. A bus never hands out a unique connection name twice, so an entry cannot
// pass to another program. The bus must be connected before this is called.
TextConvention AtspiAccessibility::textConvention(const ObjectReference& object) {
    const auto known = textConventions_.find(object.busName);
    if (known != textConventions_.end()) {
        return known->second;
    }
    const ObjectReference root{object.busName, atspi::rootPath};
    const auto stringProperty = [this, &root](const char* interface, const char* name) {
        const Variant value = bus_->property(root, interface, name);
        return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)
                   ? std::string(g_variant_get_string(value.get(), nullptr))
                   : std::string();
    };
    // Both properties come from the application's root object: the toolkit's name and the
    // application's own. One that is missing or not a string goes in as an empty string.
    const TextConvention convention = textConventionOf(stringProperty("Application", "ToolkitName"),
                                                       stringProperty("Accessible", "Name"));
    textConventions_.emplace(object.busName, convention);
    return convention;
}

AttributeResult AtspiAccessibility::copyAttributeValue(const Element& element,
                                                       std::string_view attribute) {
    // Tested first because this element has no reference and would be rejected as an illegal
    // argument below. It knows one attribute, the focus.
    if (dynamic_cast<const SystemWideElement*>(element.get()) != nullptr) {
        return attribute == ax::focusedUIElement ? focusedElement()
                                                 : failure(axAttributeUnsupported);
    }
    const ObjectReference* reference = referenceOf(element);
    // The reference is checked before bus(), so a foreign element does not cause a connection
    // attempt.
    if (reference == nullptr || bus() == nullptr) {
        return failure(axIllegalArgument);
    }
    settle(element);
    const AccessibleObject object(*bus_, *reference);
    if (attribute == ax::role || attribute == ax::subrole) {
        const auto role = object.role();
        if (!role) {
            return failure(axCannotComplete);
        }
        if (attribute == ax::role) {
            return success(std::string(roleName(*role)));
        }
        // A search field says so in the roles it publishes for the web ("searchbox").
        const auto webRoles = object.attribute("xml-roles");
        const bool search =
            *role == atspi::entry && webRoles && webRoles->find("searchbox") != std::string::npos;
        // An element that is no search field has no subrole to tell: the attribute is known but
        // has no value, which is a different answer from unsupported.
        return search ? success(std::string(ax::searchFieldRole)) : failure(axNoValue);
    }
    if (attribute == ax::value) {
        // Asked separately so that an element without text is told apart from one whose text could
        // not be read just now.
        if (!object.implements("Text")) {
            return failure(axAttributeUnsupported);
        }
        const auto contents = object.text(textConvention(*reference));
        return contents ? success(*contents) : failure(axCannotComplete);
    }
    if (attribute == ax::selectedTextRange) {
        return selectedRange(object, textConvention(*reference));
    }
    if (attribute == ax::position || attribute == ax::size) {
        return componentGeometry(object, attribute == ax::position);
    }
    if (attribute == ax::window) {
        return windowOf(*bus_, *reference);
    }
    return failure(axAttributeUnsupported);
}

AttributeResult AtspiAccessibility::copyParameterizedAttributeValue(
    const Element& element, std::string_view attribute, const AttributeValue& parameter) {
    const ObjectReference* reference = referenceOf(element);
    // The range sits two variants deep: the parameter must hold a box, and the box a Range.
    // Anything else leaves `range` null.
    const auto* box = std::get_if<AXValueBox>(&parameter);
    const auto* range = box != nullptr ? std::get_if<Range>(box) : nullptr;
    if (reference == nullptr || bus() == nullptr || attribute != ax::boundsForRange) {
        return failure(axAttributeUnsupported);
    }
    // Judged only after the attribute, so an unknown attribute is reported as unsupported whatever
    // its parameter. Both checks come before settle(), so a request that cannot succeed does not
    // wait.
    if (range == nullptr || range->location < 0 || range->length < 0) {
        return failure(axIllegalArgument);
    }
    settle(element);
    return boundsForRange(AccessibleObject(*bus_, *reference), *range, textConvention(*reference));
}

AXError AtspiAccessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                              const AttributeValue& value) {
    const ObjectReference* reference = referenceOf(element);
    if (reference == nullptr || bus() == nullptr) {
        return axIllegalArgument;
    }
    // A write needs this most: text or a caret set ahead of keys still on their way would be mixed
    // up with them.
    settle(element);
    const AccessibleObject object(*bus_, *reference);
    if (attribute == ax::value) {
        // A value of the wrong kind is an illegal argument and never reaches the application.
        const auto* text = std::get_if<std::string>(&value);
        return text != nullptr ? writeText(object, *text, textConvention(*reference), clock_)
                               : axIllegalArgument;
    }
    if (attribute == ax::selectedTextRange) {
        const auto* box = std::get_if<AXValueBox>(&value);
        const auto* range = box != nullptr ? std::get_if<Range>(box) : nullptr;
        return range != nullptr
                   ? setSelectedRange(object, *range, textConvention(*reference), clock_)
                   : axIllegalArgument;
    }
    return axAttributeUnsupported;
}

SettableResult AtspiAccessibility::isAttributeSettable(const Element& element,
                                                       std::string_view attribute) {
    const ObjectReference* reference = referenceOf(element);
    if (reference == nullptr || bus() == nullptr) {
        return {axIllegalArgument, false};
    }
    const AccessibleObject object(*bus_, *reference);
    if (attribute == ax::value) {
        // The interface alone is not enough, since a toolkit may offer it on a read-only field
        // too; the editable state must be set as well.
        return {axSuccess, object.implements("EditableText") && object.hasState(atspi::editable)};
    }
    if (attribute == ax::selectedTextRange) {
        // Text that cannot be edited may still let its selection be moved, so either state will
        // do.
        return {axSuccess, object.implements("Text") && (object.hasState(atspi::editable) ||
                                                         object.hasState(atspi::selectableText))};
    }
    // Other attributes, unknown ones included, are reported as not settable rather than as an
    // error.
    return {axSuccess, false};
}

std::optional<ProcessId> AtspiAccessibility::processIdentifier(const Element& element) {
    const ObjectReference* reference = referenceOf(element);
    if (reference == nullptr || bus() == nullptr) {
        return std::nullopt;
    }
    // The bus tells the process from the element's bus name, so neither waiting for input nor an
    // answer from the application is needed.
    return AccessibleObject(*bus_, *reference).process();
}

}  // namespace kiv::platform::x11
