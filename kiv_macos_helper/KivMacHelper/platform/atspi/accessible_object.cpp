#include "KivMacHelper/platform/atspi/accessible_object.h"

#include <algorithm>
#include <string_view>

#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::atspi {
namespace {

// Extents come as four int32s (`types` says how they are grouped); a toolkit that cannot place the
// characters answers with negative ones.
std::optional<Rect> extentsOf(Reply reply, const char* types) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Only the size is tested: a negative x or y is kept, since a screen may lie left of or above
    // the origin, and a zero width or height passes too.
    if (!reply.read(types, &x, &y, &width, &height) || width < 0 || height < 0) {
        return std::nullopt;
    }
    return Rect{{static_cast<double>(x), static_cast<double>(y)},
                {static_cast<double>(width), static_cast<double>(height)}};
}

}  // namespace

template <typename T>
std::optional<T> AccessibleObject::single(const char* replyType, const char* interface,
                                          const char* method) const {
    // `replyType` both checks the reply and drives the read, so T must be the C type sd-bus writes
    // for it: uint32 for "u", int32 for "i". Another size would make the read write past `value`
    // or fill only part of it.
    Reply reply = call(replyType, interface, method, "");
    T value{};
    if (!reply.read(replyType, &value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> AccessibleObject::boolean(Reply reply) {
    // sd-bus writes a boolean as a whole int, which would overrun a one-byte bool.
    int value = 0;
    if (!reply.read("b", &value)) {
        return std::nullopt;
    }
    return value != 0;
}

std::vector<ObjectReference> AccessibleObject::children() const {
    std::vector<ObjectReference> found;
    Reply reply = call("a(so)", interfaces::accessible, "GetChildren", "");
    appendReferences(reply, found);
    return found;
}

std::optional<std::uint32_t> AccessibleObject::role() const {
    if (known_ != nullptr) {
        if (const auto kept = known_->roles.find(key()); kept != known_->roles.end()) {
            return kept->second;
        }
    }
    const auto found = roleIn(call("u", interfaces::accessible, "GetRole", ""));
    if (found && known_ != nullptr) {
        known_->roles.emplace(key(), *found);
    }
    return found;
}

std::optional<StateBits> AccessibleObject::states() const {
    return statesIn(call("au", interfaces::accessible, "GetState", ""));
}

// The words in order, the first holding states 0 to 31.
std::optional<StateBits> statesIn(Reply reply) {
    reply = std::move(reply).ofType("au");
    if (!reply.enterArray("u")) {
        return std::nullopt;
    }
    StateBits bits = 0;
    std::uint32_t word = 0;
    for (unsigned index = 0; index < 2 && reply.read("u", &word); ++index) {
        bits |= StateBits{word} << (32 * index);
    }
    return bits;
}

bool AccessibleObject::hasState(std::uint32_t state) const {
    const auto bits = states();
    // The qualifier is needed because this method's own name hides the free function. No answer
    // counts as not having the state.
    return bits && atspi::hasState(*bits, state);
}

std::optional<std::vector<std::string>> interfacesIn(Reply reply) {
    reply = std::move(reply).ofType("as");
    if (!reply.enterArray("s")) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    const char* name = nullptr;
    while (reply.read("s", &name)) {
        names.emplace_back(name);
    }
    return names;
}

std::optional<std::uint32_t> roleIn(Reply reply) {
    reply = std::move(reply).ofType("u");
    std::uint32_t role = 0;
    if (!reply.read("u", &role)) {
        return std::nullopt;
    }
    return role;
}

bool AccessibleObject::implements(const char* interface) const {
    const std::string wanted = std::string(names::interfacePrefix) + interface;
    const auto among = [&wanted](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), wanted) != names.end();
    };
    if (known_ != nullptr) {
        if (const auto kept = known_->interfaces.find(key()); kept != known_->interfaces.end()) {
            return among(kept->second);
        }
    }
    auto names = interfacesIn(call("as", interfaces::accessible, "GetInterfaces", ""));
    if (!names) {
        return false;
    }
    const bool found = among(*names);
    if (known_ != nullptr) {
        known_->interfaces.emplace(key(), std::move(*names));
    }
    return found;
}

// The first entry of that name, as a dictionary lookup finds it.
std::optional<std::string> AccessibleObject::attribute(const char* name) const {
    Reply reply = call("a{ss}", interfaces::accessible, "GetAttributes", "");
    if (!reply.enterArray("{ss}")) {
        return std::nullopt;
    }
    const char* key = nullptr;
    const char* value = nullptr;
    while (reply.read("{ss}", &key, &value)) {
        // The view makes this compare characters; two plain C strings would compare addresses.
        if (std::string_view(key) == name) {
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::optional<ObjectReference> AccessibleObject::parent() const {
    auto parent = bus_.referenceProperty(object_, interfaces::accessible, "Parent");
    // A reference with the null path names no object, so a walk up the tree ends here.
    if (!parent || parent->path == names::nullPath) {
        return std::nullopt;
    }
    return parent;
}

std::string AccessibleObject::stringProperty(const char* interface, const char* name) const {
    return bus_.stringProperty(object_, interface, name).value_or(std::string());
}

// GTK 4 answers nothing to the usual "up to the end" (-1), so an empty answer is asked again up to
// the character count.
std::optional<std::string> AccessibleObject::publishedText() const {
    return publishedTextFrom(call("s", interfaces::text, "GetText", "ii", 0, -1));
}

std::optional<std::string> AccessibleObject::publishedTextFrom(Reply reply) const {
    reply = std::move(reply).ofType("s");
    const char* contents = nullptr;
    std::optional<std::string> whole;
    if (reply.read("s", &contents)) {
        whole = contents;
    }
    if (whole && whole->empty()) {
        if (const auto count = characterCount(); count && *count > 0) {
            return wholeTextOf(*count);
        }
    }
    return whole;
}

// Java's bridge hands a text that reaches beyond the Basic Multilingual Plane over as an empty
// string, whatever the range, but each of its UTF-16 units as a character: such a text is read a
// unit at a time, all asked together.
std::optional<std::string> AccessibleObject::wholeTextOf(std::int32_t count) const {
    auto whole = textBetween(0, count);
    if (!whole || !whole->empty() || count > maxCharactersReadOneByOne) {
        return whole;
    }
    CallBatch batch(bus_);
    for (std::int32_t offset = 0; offset < count; ++offset) {
        batch.add(object_, interfaces::text, "GetCharacterAtOffset", "i", offset);
    }
    std::u16string units;
    for (Reply& reply : batch.run()) {
        std::int32_t character = 0;
        if (!std::move(reply).ofType("i").read("i", &character) || character <= 0 ||
            character > 0x10FFFF) {
            return whole;
        }
        // A toolkit that counts code points answers one beyond the BMP whole.
        if (character > 0xFFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((character - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(character));
        }
    }
    return text::fromUtf16(units).value_or(*whole);
}

std::optional<std::string> AccessibleObject::text(const TextConvention& convention) const {
    auto published = publishedText();
    if (!published) {
        return std::nullopt;
    }
    return fieldText(std::move(*published), convention);
}

std::optional<std::string> AccessibleObject::textBetween(std::int32_t start,
                                                         std::int32_t end) const {
    Reply reply = call("s", interfaces::text, "GetText", "ii", start, end);
    const char* contents = nullptr;
    if (!reply.read("s", &contents)) {
        return std::nullopt;
    }
    return std::string(contents);
}

std::optional<std::int32_t> AccessibleObject::textProperty(const char* name) const {
    return bus_.intProperty(object_, interfaces::text, name);
}

std::optional<std::int32_t> AccessibleObject::characterCount() const {
    return textProperty("CharacterCount");
}

std::optional<std::int32_t> AccessibleObject::caretOffset() const {
    return textProperty("CaretOffset");
}

std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>
AccessibleObject::countAndCaret() const {
    CallBatch batch(bus_);
    batch.addProperty(object_, interfaces::text, "CharacterCount");
    batch.addProperty(object_, interfaces::text, "CaretOffset");
    std::vector<Reply> replies = batch.run();
    return {intIn(std::move(replies[0])), intIn(std::move(replies[1]))};
}

AccessibleObject::TextState AccessibleObject::textState(bool withText) const {
    CallBatch batch(bus_);
    std::vector<Reply> none;
    return textStateIn(batch, withText, none);
}

// The first selection is asked with its count, whether there is one or not: a field with none
// answers an error or nothing that is read. Only the whole text of a GTK 4 field (the count for
// an empty text) comes in a second batch.
AccessibleObject::TextState AccessibleObject::textStateIn(CallBatch& batch, bool withText,
                                                          std::vector<Reply>& before) const {
    const std::size_t earlier = batch.size();
    const std::size_t text =
        withText ? batch.add(object_, interfaces::text, "GetText", "ii", 0, -1) : 0;
    const std::size_t count =
        withText ? batch.addProperty(object_, interfaces::text, "CharacterCount") : 0;
    const std::size_t selections = batch.add(object_, interfaces::text, "GetNSelections", "");
    const std::size_t caret = batch.addProperty(object_, interfaces::text, "CaretOffset");
    const std::size_t first = batch.add(object_, interfaces::text, "GetSelection", "i", 0);
    std::vector<Reply> replies = batch.run();
    for (std::size_t index = 0; index < earlier; ++index) {
        before.push_back(std::move(replies[index]));
    }

    TextState state;
    state.caret = intIn(std::move(replies[caret]));
    const char* contents = nullptr;
    Reply textReply = withText ? std::move(replies[text]).ofType("s") : Reply();
    if (withText && textReply.read("s", &contents)) {
        state.published = contents;
    }
    std::int32_t selectionCount = 0;
    Reply selectionReply = std::move(replies[selections]).ofType("i");
    const bool selected = selectionReply.read("i", &selectionCount) && selectionCount > 0;
    if (withText) {
        state.characters = intIn(std::move(replies[count]));
    }
    // GTK 4 answers nothing to the usual "up to the end" (-1), as publishedText says.
    const std::int32_t characters = state.characters.value_or(0);
    const bool emptied = state.published && state.published->empty() && characters > 0;
    if (selected) {
        Reply selection = std::move(replies[first]).ofType("ii");
        std::int32_t start = 0;
        std::int32_t end = 0;
        if (selection.read("ii", &start, &end)) {
            state.selection = std::pair(start, end);
        }
    }
    if (emptied) {
        state.published = wholeTextOf(characters);
    }
    return state;
}

std::optional<std::pair<std::int32_t, std::int32_t>> AccessibleObject::firstSelection() const {
    const auto count = single<std::int32_t>("i", interfaces::text, "GetNSelections");
    if (!count || *count <= 0) {
        return std::nullopt;
    }
    // Selection 0 is asked for only once the count shows there is one. The offsets are returned as
    // the application gives them, so start may not be the smaller.
    Reply reply = call("ii", interfaces::text, "GetSelection", "i", 0);
    std::int32_t start = 0;
    std::int32_t end = 0;
    if (!reply.read("ii", &start, &end)) {
        return std::nullopt;
    }
    return std::pair(start, end);
}

std::optional<Rect> AccessibleObject::characterExtents(std::int32_t offset) const {
    return extentsOf(
        call("iiii", interfaces::text, "GetCharacterExtents", "iu", offset, screenCoordinates),
        "iiii");
}

std::optional<Rect> AccessibleObject::rangeExtents(std::int32_t start, std::int32_t end) const {
    return extentsOf(
        call("iiii", interfaces::text, "GetRangeExtents", "iiu", start, end, screenCoordinates),
        "iiii");
}

std::optional<Rect> AccessibleObject::componentExtents() const {
    // Here the four numbers come inside a struct, unlike the text calls' four separate values,
    // hence the parentheses in both type strings.
    return extentsOf(call("(iiii)", interfaces::component, "GetExtents", "u", screenCoordinates),
                     "(iiii)");
}

std::optional<int> AccessibleObject::process() const {
    if (known_ != nullptr) {
        if (const auto kept = known_->processes.find(object_.busName);
            kept != known_->processes.end()) {
            return kept->second;
        }
    }
    const auto found = bus_.processOf(object_.busName);
    if (found && known_ != nullptr) {
        known_->processes.emplace(object_.busName, *found);
    }
    return found;
}

std::vector<std::optional<StateBits>> statesOf(AccessibilityBus& bus,
                                               const std::vector<ObjectReference>& objects) {
    CallBatch batch(bus);
    for (const ObjectReference& object : objects) {
        batch.add(object, interfaces::accessible, "GetState", "");
    }
    std::vector<std::optional<StateBits>> found;
    for (Reply& reply : batch.run()) {
        found.push_back(statesIn(std::move(reply)));
    }
    return found;
}

std::vector<std::vector<ObjectReference>> childrenOf(AccessibilityBus& bus,
                                                     const std::vector<ObjectReference>& objects) {
    CallBatch batch(bus);
    for (const ObjectReference& object : objects) {
        batch.add(object, interfaces::accessible, "GetChildren", "");
    }
    std::vector<std::vector<ObjectReference>> found;
    for (Reply& reply : batch.run()) {
        reply = std::move(reply).ofType("a(so)");
        appendReferences(reply, found.emplace_back());
    }
    return found;
}

std::vector<std::optional<int>> processesOf(AccessibilityBus& bus,
                                            const std::vector<ObjectReference>& objects) {
    CallBatch batch(bus);
    for (const ObjectReference& object : objects) {
        batch.addProcessOf(object.busName);
    }
    std::vector<std::optional<int>> found;
    for (Reply& reply : batch.run()) {
        found.push_back(processIn(std::move(reply)));
    }
    return found;
}

AccessibleObject::FocusAnswer AccessibleObject::focusedDescendant() const {
    // The rule: objects in the focused state (all of the states listed), of any attributes, roles
    // and interfaces, not inverted; then the order, one match at most, and the whole subtree.
    Reply reply = call("a(so)", interfaces::collection, "GetMatches", "(aiia{ss}iaiiasib)uib",
                       std::uint32_t{2}, std::int32_t{1} << state::focused, 0, matchAll,
                       std::uint32_t{0}, matchAll, std::uint32_t{0}, matchAll, std::uint32_t{0},
                       matchAll, 0, sortCanonical, 1, 1);
    // Tested before reading the list, so that a failed call stays distinct from an answer with no
    // match, which returns `answered` true and no object.
    if (!reply) {
        return {};
    }
    std::vector<ObjectReference> found;
    appendReferences(reply, found);
    return {true, found.empty() ? std::nullopt : std::optional(found.front())};
}

}  // namespace kiv::platform::atspi
