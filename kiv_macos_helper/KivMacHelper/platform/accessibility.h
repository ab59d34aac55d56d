#pragma once
// The accessibility service: trust, elements and their attributes.
//
// Shaped like the desktop's own accessibility interface: every read returns an error code and, on
// success, a loosely typed value; the program's typed readers (context/typed_attributes.h) turn those
// into plain optional values. A backend answers questions and holds no policy of its own.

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

// One accessibility object. Backends derive their own handle from it; the program only copies,
// compares and hands elements back. Released when the last copy goes.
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

    // Whether this process holds the accessibility permission. No side effect.
    virtual bool isProcessTrusted() = 0;
    // The same, after asking the desktop to show its permission prompt when not trusted. Does not
    // wait for the user's answer.
    virtual bool isProcessTrustedWithPrompt() = 0;

    // The element that stands for the whole desktop.
    virtual Element createSystemWideElement() = 0;
    virtual AttributeResult copyAttributeValue(const Element& element,
                                               std::string_view attribute) = 0;
    virtual AttributeResult copyParameterizedAttributeValue(const Element& element,
                                                            std::string_view attribute,
                                                            const AttributeValue& parameter) = 0;
    virtual AXError setAttributeValue(const Element& element, std::string_view attribute,
                                      const AttributeValue& value) = 0;
    virtual SettableResult isAttributeSettable(const Element& element,
                                               std::string_view attribute) = 0;
    // The process that owns the element; nothing when it cannot be read.
    virtual std::optional<ProcessId> processIdentifier(const Element& element) = 0;
};

}  // namespace kiv::platform
