#pragma once
// The accessibility service: trust, elements and their attributes.
//
// Shaped like the desktop's own accessibility interface: every read returns an error code and, on
// success, a loosely typed value; the program's typed readers (context/typed_attributes.h) turn
// those into plain optional values. A backend answers questions and holds no policy of its own.
//
// The attributes the program uses (ax_names.h), and what a successful read holds:
//
//   attribute             asked of                        value
//   AXFocusedUIElement    the system-wide element         Element: the focused object
//   AXFocusedApplication  the system-wide element         Element: the application in front
//   AXFocusedWindow       an application                  Element: its focused window
//   AXWindow              an element                      Element: the window that holds it
//   AXRole, AXSubrole     any element                     string: a role name of ax_names.h
//   AXValue               a text element                  string: its whole text, UTF-8
//   AXSelectedTextRange   a text element                  Range box: selection or caret, UTF-16
//   AXPosition            an element or a window          Point box: its top left on the screen
//   AXSize                an element or a window          Size box: its width and height
//   AXBoundsForRange      a text element, Range box       Rect box: the screen bounds of that
//                         parameter                       range of its text
//
// Writes: AXValue takes a string, AXSelectedTextRange a Range box; isAttributeSettable says
// which of the two a field takes. Points count from the top left of the primary display, y going
// down; where the desktop never tells where a window stands, AXPosition and AXBoundsForRange fail
// rather than answer a guess. A value of another type than the table's is a backend's fault.
//
// Failure: any error code other than axSuccess is a failure, and the value is then empty. The
// codes are informational (a diagnostic line may name one); the program acts on success or
// failure alone, never on which code came, so a backend may answer axFailure for anything.
// axNoValue says the attribute exists but has no value now, axAttributeUnsupported that the
// element does not have it, axCannotComplete that the object or its application did not answer.
//
// Every call is made on the run's one thread and waits at most for the desktop's answers
// (platform.h). A read after posted input (events.h) sees that input. A write that answers
// axSuccess shows in the field: the next read of the attribute answers what was written (a
// backend whose toolkit answers before it shows waits until it reads back so, else fails).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "KivMacHelper/platform/geometry.h"

namespace kiv::platform {

using ProcessId = std::int32_t;

// Error codes of accessibility calls; 0 is success.
using AXError = std::int32_t;
inline constexpr AXError axSuccess = 0;
inline constexpr AXError axFailure = -25200;
inline constexpr AXError axIllegalArgument = -25201;
inline constexpr AXError axCannotComplete = -25204;
inline constexpr AXError axAttributeUnsupported = -25205;
inline constexpr AXError axNoValue = -25212;

// One accessibility object. Backends derive their own handle from it; the program only copies
// elements and hands them back to the backend that made them. Elements have no identity to
// compare: each read may make a new handle for the same object, and two handles are never taken
// as the same object or as different ones. The program asks again (the focused element afresh,
// processIdentifier) instead. Released when the last copy goes; a handle may outlive its object,
// and reads through it then fail.
class ElementRef {
public:
    virtual ~ElementRef() = default;
};
using Element = std::shared_ptr<const ElementRef>;

// A typed box holding one geometric value; its kind is the alternative it holds.
enum class AXValueType : std::int32_t { point = 1, size = 2, rect = 3, range = 4 };
using AXValueBox = std::variant<Point, Size, Rect, Range>;

inline AXValueType axValueType(const AXValueBox& box) {
    switch (box.index()) {
        case 0:
            return AXValueType::point;
        case 1:
            return AXValueType::size;
        case 2:
            return AXValueType::rect;
        default:
            return AXValueType::range;
    }
}

// An attribute's value: nothing, a string, a number, a boolean, an element or a typed box.
using AttributeValue = std::variant<std::monostate, std::string, double, bool, Element, AXValueBox>;

struct AttributeResult {
    AXError error = axFailure;
    AttributeValue value;

    static AttributeResult success(AttributeValue value) { return {axSuccess, std::move(value)}; }
    static AttributeResult failure(AXError error) { return {error, std::monostate{}}; }
    // The box is made inside the result: one made on its own and moved in is copied whole, bytes
    // that its smaller alternatives leave unset included.
    template <typename Box>
    static AttributeResult boxed(const Box& box) {
        AttributeResult result{axSuccess, {}};
        result.value.emplace<AXValueBox>(std::in_place_type<Box>, box);
        return result;
    }
};

struct SettableResult {
    AXError error = axFailure;
    bool settable = false;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process holds the accessibility permission. No side effect; false when the
    // desktop's accessibility cannot be reached.
    virtual bool isProcessTrusted() = 0;
    // The same, after asking the desktop to show its permission prompt when not trusted. Does not
    // wait for the user's answer.
    virtual bool isProcessTrustedWithPrompt() = 0;

    // The element that stands for the whole desktop; never null, asks the desktop nothing.
    virtual Element createSystemWideElement() = 0;
    // The attribute's current value (the table above); a failure for an attribute the element
    // does not have, or an element that is not this backend's.
    virtual AttributeResult copyAttributeValue(const Element& element,
                                               std::string_view attribute) = 0;
    // The same for an attribute that takes a parameter (AXBoundsForRange and its Range box).
    virtual AttributeResult copyParameterizedAttributeValue(const Element& element,
                                                            std::string_view attribute,
                                                            const AttributeValue& parameter) = 0;
    // Writes the attribute; axSuccess only once the field shows the value.
    virtual AXError setAttributeValue(const Element& element, std::string_view attribute,
                                      const AttributeValue& value) = 0;
    // Whether the attribute can be written; `settable` counts only with axSuccess.
    virtual SettableResult isAttributeSettable(const Element& element,
                                               std::string_view attribute) = 0;
    // The process that owns the element; nothing when it cannot be read.
    virtual std::optional<ProcessId> processIdentifier(const Element& element) = 0;
};

}  // namespace kiv::platform
