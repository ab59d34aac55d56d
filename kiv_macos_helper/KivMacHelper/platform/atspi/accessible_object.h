#pragma once
// One accessible object on the accessibility bus and the calls this backend makes of it. What
// typing or a write can change (text, caret, selection, states) is asked afresh each time; what
// cannot change while a run lasts (the interfaces, the role, the process behind a bus name) is
// kept for the run when it is given KnownFacts to keep it in.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "KivMacHelper/platform/atspi/accessibility_bus.h"
#include "KivMacHelper/platform/atspi/protocol.h"
#include "KivMacHelper/platform/atspi/text_convention.h"
#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform::atspi {

// What a run learned of objects that cannot change while it runs, kept for its later questions
// (only answers: a question that got none is asked again).
struct KnownFacts {
    using Key = std::pair<std::string, std::string>;  // bus name and path
    std::map<Key, std::vector<std::string>> interfaces;
    std::map<Key, std::uint32_t> roles;
    std::map<std::string, int> processes;  // by bus name
};

class AccessibleObject {
public:
    AccessibleObject(AccessibilityBus& bus, ObjectReference object, KnownFacts* known = nullptr)
        : bus_(bus), object_(std::move(object)), known_(known) {}

    const ObjectReference& reference() const { return object_; }
    AccessibilityBus& bus() const { return bus_; }

    std::vector<ObjectReference> children() const;
    std::optional<std::uint32_t> role() const;
    // Nothing when the object does not answer.
    std::optional<StateBits> states() const;
    bool hasState(std::uint32_t state) const;
    // Whether it implements `interface` (one of `interfaces`).
    bool implements(const char* interface) const;
    // One of its attributes (Accessible.GetAttributes), such as "xml-roles".
    std::optional<std::string> attribute(const char* name) const;
    std::optional<ObjectReference> parent() const;
    // A string property of `interface`; empty when it has none.
    std::string stringProperty(const char* interface, const char* name) const;

    // The text as the toolkit publishes it, and as the field holds it.
    std::optional<std::string> publishedText() const;
    std::optional<std::string> text(const TextConvention& convention) const;
    std::optional<std::string> textBetween(std::int32_t start, std::int32_t end) const;
    std::optional<std::int32_t> characterCount() const;
    std::optional<std::int32_t> caretOffset() const;
    // Both, asked together.
    std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>> countAndCaret() const;
    // The text as published and its count of characters (when `withText`), the first selection
    // and the caret, read together.
    struct TextState {
        std::optional<std::string> published;
        std::optional<std::int32_t> characters;
        std::optional<std::pair<std::int32_t, std::int32_t>> selection;
        std::optional<std::int32_t> caret;
    };
    TextState textState(bool withText) const;
    // A method that answers whether it did what it was asked, with the text state (without the
    // text) or the published text read behind it in the same batch: the application serves one
    // connection's calls in order, so what is read is what the call left.
    template <typename... Arguments>
    std::pair<std::optional<bool>, TextState> answerThenTextState(const char* interface,
                                                                  const char* method,
                                                                  const char* types,
                                                                  Arguments... arguments) const {
        return callThenTextState(true, interface, method, types, arguments...);
    }
    // The same, the answer not waited for: nothing when it had not come by the time the state's
    // replies did, which an application that never answers the call (GTK 4's AddSelection) would
    // otherwise hold up for as long as the bus waits.
    template <typename... Arguments>
    std::pair<std::optional<bool>, TextState> promptAnswerThenTextState(
        const char* interface, const char* method, const char* types,
        Arguments... arguments) const {
        return callThenTextState(false, interface, method, types, arguments...);
    }
    template <typename... Arguments>
    std::pair<std::optional<bool>, std::optional<std::string>> answerThenPublishedText(
        const char* interface, const char* method, const char* types,
        Arguments... arguments) const {
        checkArguments<Arguments...>();
        CallBatch batch(bus_);
        batch.add(object_, interface, method, types, arguments...);
        batch.add(object_, interfaces::text, "GetText", "ii", 0, -1);
        std::vector<Reply> replies = batch.run();
        return {boolean(std::move(replies[0]).ofType("b")),
                publishedTextFrom(std::move(replies[1]))};
    }
    // The first selection's offsets, when there is one.
    std::optional<std::pair<std::int32_t, std::int32_t>> firstSelection() const;
    // In screen coordinates; nothing where the toolkit cannot place the text.
    std::optional<Rect> characterExtents(std::int32_t offset) const;
    std::optional<Rect> rangeExtents(std::int32_t start, std::int32_t end) const;
    std::optional<Rect> componentExtents() const;

    // A method that answers whether it did what it was asked, called with the arguments after
    // `types` (AccessibilityBus::call's).
    template <typename... Arguments>
    bool perform(const char* interface, const char* method, const char* types,
                 Arguments... arguments) const {
        return answer(interface, method, types, arguments...).value_or(false);
    }
    // The same; nothing when no answer came.
    template <typename... Arguments>
    std::optional<bool> answer(const char* interface, const char* method, const char* types,
                               Arguments... arguments) const {
        return boolean(call("b", interface, method, types, arguments...));
    }

    // The process that publishes the object.
    std::optional<int> process() const;

    // The focused object under this one, asked of the application in one call; `answered` is
    // false when the application has no such call.
    struct FocusAnswer {
        bool answered = false;
        std::optional<ObjectReference> focused;
    };
    FocusAnswer focusedDescendant() const;

private:
    // The arguments pass through C's variable arguments, where sd-bus takes them by the types
    // named: only those this backend sends (an int32 for "i" and "b", a uint32 for "u" and an
    // array's count, a C string for "s") get through.
    template <typename... Arguments>
    static void checkArguments() {
        static_assert(
            ((std::is_same_v<Arguments, std::int32_t> || std::is_same_v<Arguments, std::uint32_t> ||
              std::is_same_v<Arguments, const char*>)&&...),
            "a call's arguments are int32, uint32 or C strings");
    }
    // The reply when its values are of the types `replyType` lists.
    template <typename... Arguments>
    Reply call(const char* replyType, const char* interface, const char* method, const char* types,
               Arguments... arguments) const {
        checkArguments<Arguments...>();
        return bus_.call(object_, interface, method, types, arguments...).ofType(replyType);
    }
    template <typename T>
    std::optional<T> single(const char* replyType, const char* interface, const char* method) const;
    static std::optional<bool> boolean(Reply reply);
    template <typename... Arguments>
    std::pair<std::optional<bool>, TextState> callThenTextState(bool awaitAnswer,
                                                                const char* interface,
                                                                const char* method,
                                                                const char* types,
                                                                Arguments... arguments) const {
        checkArguments<Arguments...>();
        CallBatch batch(bus_);
        const std::size_t call = batch.add(object_, interface, method, types, arguments...);
        if (!awaitAnswer) {
            batch.awaitNot(call);
        }
        std::vector<Reply> before;
        TextState state = textStateIn(batch, false, before);
        return {boolean(std::move(before[call]).ofType("b")), std::move(state)};
    }
    // textState with its calls added to `batch` behind those it holds, whose replies go to
    // `before`.
    TextState textStateIn(CallBatch& batch, bool withText, std::vector<Reply>& before) const;
    // The text of a reply to GetText up to the end, asked again as publishedText does.
    std::optional<std::string> publishedTextFrom(Reply reply) const;
    // The text up to `count`, for a toolkit that answered nothing up to the end.
    std::optional<std::string> wholeTextOf(std::int32_t count) const;
    static constexpr std::int32_t maxCharactersReadOneByOne = 20000;
    std::optional<std::int32_t> textProperty(const char* name) const;

    KnownFacts::Key key() const { return {object_.busName, object_.path}; }

    AccessibilityBus& bus_;
    ObjectReference object_;
    KnownFacts* known_;
};

// The answers of many objects, each asked in one batch (CallBatch), in the order of `objects`.
// States: nothing for an object that does not answer; children and processes likewise empty.
std::vector<std::optional<StateBits>> statesOf(AccessibilityBus& bus,
                                               const std::vector<ObjectReference>& objects);
std::vector<std::vector<ObjectReference>> childrenOf(AccessibilityBus& bus,
                                                     const std::vector<ObjectReference>& objects);
std::vector<std::optional<int>> processesOf(AccessibilityBus& bus,
                                            const std::vector<ObjectReference>& objects);

// A GetState reply's bits.
std::optional<StateBits> statesIn(Reply reply);
// Replies to GetInterfaces and GetRole.
std::optional<std::vector<std::string>> interfacesIn(Reply reply);
std::optional<std::uint32_t> roleIn(Reply reply);

}  // namespace kiv::platform::atspi
