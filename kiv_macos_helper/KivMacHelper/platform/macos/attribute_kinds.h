#pragma once
// What each attribute of accessibility.h's table holds, so that a value of another type, from an
// application that answers oddly, is a failed read rather than a value the program misreads.
// Attributes outside the table carry whatever type they come in.

#include <optional>
#include <string_view>
#include <variant>

#include "KivMacHelper/platform/accessibility.h"
#include "KivMacHelper/platform/ax_names.h"

namespace kiv::platform::macos {

enum class ValueKind { element, string, point, size, rect, range };

// The kind of the attribute's value, read or written; for AXBoundsForRange, of its result.
inline std::optional<ValueKind> valueKindOf(std::string_view attribute) {
    if (attribute == ax::focusedUIElement || attribute == ax::focusedApplication ||
        attribute == ax::focusedWindow || attribute == ax::window) {
        return ValueKind::element;
    }
    if (attribute == ax::role || attribute == ax::subrole || attribute == ax::value) {
        return ValueKind::string;
    }
    if (attribute == ax::selectedTextRange) {
        return ValueKind::range;
    }
    if (attribute == ax::position) {
        return ValueKind::point;
    }
    if (attribute == ax::size) {
        return ValueKind::size;
    }
    if (attribute == ax::boundsForRange) {
        return ValueKind::rect;
    }
    return std::nullopt;
}

// The kind of a parameterised attribute's parameter.
inline std::optional<ValueKind> parameterKindOf(std::string_view attribute) {
    if (attribute == ax::boundsForRange) {
        return ValueKind::range;
    }
    return std::nullopt;
}

inline bool holdsKind(const AttributeValue& value, ValueKind kind) {
    const auto* box = std::get_if<AXValueBox>(&value);
    switch (kind) {
        case ValueKind::element:
            return std::holds_alternative<Element>(value);
        case ValueKind::string:
            return std::holds_alternative<std::string>(value);
        case ValueKind::point:
            return box != nullptr && std::holds_alternative<Point>(*box);
        case ValueKind::size:
            return box != nullptr && std::holds_alternative<Size>(*box);
        case ValueKind::rect:
            return box != nullptr && std::holds_alternative<Rect>(*box);
        case ValueKind::range:
            return box != nullptr && std::holds_alternative<Range>(*box);
    }
    return false;
}

// Whether `value` may stand for `attribute` by the table: always, for one the table leaves out.
inline bool fitsTable(const AttributeValue& value, std::optional<ValueKind> kind) {
    return !kind || holdsKind(value, *kind);
}

}  // namespace kiv::platform::macos
