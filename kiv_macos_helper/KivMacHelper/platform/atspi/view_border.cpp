#include "KivMacHelper/platform/atspi/view_border.h"

#include <cmath>
#include <optional>

namespace kiv::platform::atspi {
namespace {

// Toolkits round extents to whole pixels on both sides of a comparison.
constexpr double slack = 1;

bool near(double a, double b) {
    return std::abs(a - b) <= slack;
}

// The width of the object beside `frame` on its left, of its height, under the same parent.
std::optional<double> leftNeighbourWidth(const AccessibleObject& object, const Rect& frame) {
    AccessibilityBus& bus = object.bus();
    const auto parent = object.parent();
    if (!parent) {
        return std::nullopt;
    }
    for (const ObjectReference& sibling : AccessibleObject(bus, *parent).children()) {
        if (sibling == object.reference()) {
            continue;
        }
        const auto extents = AccessibleObject(bus, sibling).componentExtents();
        if (extents && extents->size.width > 0 &&
            near(extents->origin.x + extents->size.width, frame.origin.x) &&
            near(extents->origin.y, frame.origin.y) &&
            near(extents->size.height, frame.size.height)) {
            return extents->size.width;
        }
    }
    return std::nullopt;
}

}  // namespace

std::int32_t lineStartOffset(std::string_view published, std::int32_t offset, OffsetUnit unit) {
    std::int32_t units = 0;
    std::int32_t lineStart = 0;
    for (std::size_t at = 0; at < published.size() && units < offset; ++at) {
        const auto byte = static_cast<unsigned char>(published[at]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // inside a code point
        }
        // A code point beyond the Basic Multilingual Plane (a four-byte lead) is two UTF-16 units.
        units += unit == OffsetUnit::utf16 && byte >= 0xF0 ? 2 : 1;
        if (byte == '\n') {
            lineStart = units;
        }
    }
    return lineStart;
}

double viewBorderShift(const AccessibleObject& object, std::int32_t lineStart) {
    const auto frame = object.componentExtents();
    const auto start = object.characterExtents(lineStart);
    // Only a line start reported right of the text area's edge asks the (costlier) neighbours.
    if (!frame || !start || start->origin.x <= frame->origin.x + slack) {
        return 0;
    }
    const auto border = leftNeighbourWidth(object, *frame);
    return border && near(start->origin.x, frame->origin.x + *border) ? *border : 0;
}

}  // namespace kiv::platform::atspi
