#pragma once
// One accessible object on the accessibility bus and the calls this backend makes of it. Each
// question is one call to the application that publishes the object; nothing is kept between them,
// since the object may change between any two.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KivMacHelper/platform/atspi/accessibility_bus.h"
#include "KivMacHelper/platform/atspi/protocol.h"
#include "KivMacHelper/platform/atspi/text_convention.h"
#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform::atspi {

class AccessibleObject {
public:
    AccessibleObject(AccessibilityBus& bus, ObjectReference object)
        : bus_(bus), object_(std::move(object)) {}

    const ObjectReference& reference() const { return object_; }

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
    // The first selection's offsets, when there is one.
    std::optional<std::pair<std::int32_t, std::int32_t>> firstSelection() const;
    // In screen coordinates; nothing where the toolkit cannot place the text.
    std::optional<Rect> characterExtents(std::int32_t offset) const;
    std::optional<Rect> rangeExtents(std::int32_t start, std::int32_t end) const;
    std::optional<Rect> componentExtents() const;

    // A method that answers whether it did what it was asked.
    bool perform(const char* interface, const char* method, GVariant* parameters) const;
    // The same; nothing when no answer came (within `timeoutMs` when given).
    std::optional<bool> answer(const char* interface, const char* method, GVariant* parameters,
                               std::optional<int> timeoutMs = std::nullopt) const;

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
    Variant call(const char* interface, const char* method, GVariant* parameters,
                 const char* replyType) const;
    template <typename T>
    std::optional<T> single(const char* interface, const char* method, const char* replyType) const;
    std::optional<std::int32_t> textProperty(const char* name) const;

    AccessibilityBus& bus_;
    ObjectReference object_;
};

}  // namespace kiv::platform::atspi
