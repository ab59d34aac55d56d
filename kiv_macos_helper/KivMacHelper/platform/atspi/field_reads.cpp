#include "KivMacHelper/platform/atspi/field_reads.h"

#include "KivMacHelper/platform/atspi/role_names.h"

namespace kiv::platform::atspi {

AttributeResult selectedRange(const AccessibleObject& object, const TextConvention& convention) {
    if (!object.implements(interfaces::text)) {
        return AttributeResult::failure(axAttributeUnsupported);
    }
    auto state = object.textState(true);
    if (!state.published) {
        return AttributeResult::failure(axCannotComplete);
    }
    const std::string contents = fieldText(std::move(*state.published), convention);
    // An empty selection is the caret, which Chromium reports right where it gets the selection
    // wrong.
    if (const auto& selection = state.selection;
        selection && selection->first != selection->second) {
        return AttributeResult::boxed(
            rangeOfSpan(contents, selection->first, selection->second, convention.unit));
    }
    const auto caret = state.caret;
    if (!caret || *caret < 0) {
        return AttributeResult::failure(axCannotComplete);
    }
    return AttributeResult::boxed(rangeOfSpan(contents, *caret, *caret, convention.unit));
}

AttributeResult componentGeometry(const AccessibleObject& object, bool position) {
    if (!object.implements(interfaces::component)) {
        return AttributeResult::failure(axAttributeUnsupported);
    }
    const auto rect = object.componentExtents();
    if (!rect) {
        return AttributeResult::failure(axCannotComplete);
    }
    return position ? AttributeResult::boxed(rect->origin) : AttributeResult::boxed(rect->size);
}

std::optional<ObjectReference> windowOf(AccessibilityBus& bus, const ObjectReference& object) {
    std::optional<ObjectReference> current = object;
    // A parent chain longer than any real tree means a loop.
    for (int depth = 0; current && depth < 256; ++depth) {
        const AccessibleObject ancestor(bus, *current);
        const auto role = ancestor.role();
        if (role && isWindowRole(*role)) {
            return current;
        }
        current = ancestor.parent();
    }
    return std::nullopt;
}

AttributeResult boundsForRange(const AccessibleObject& object, Range range,
                               const TextConvention& convention) {
    if (!object.implements(interfaces::text)) {
        return AttributeResult::failure(axAttributeUnsupported);
    }
    auto state = object.textState(true);
    if (!state.published) {
        return AttributeResult::failure(axCannotComplete);
    }
    const TextSpan span =
        spanOfRange(fieldText(std::move(*state.published), convention), range, convention.unit);
    if (span.end > span.start) {
        const auto rect = object.rangeExtents(span.start, span.end);
        return rect && !isPlaceholderRect(*rect) ? AttributeResult::boxed(*rect)
                                                 : AttributeResult::failure(axCannotComplete);
    }
    // An empty range is the caret's line at that offset: the left edge of the character there, or
    // the right edge of the last one at the end of the text.
    const std::int32_t count = state.characters.value_or(0);
    const bool atEnd = span.start >= count && count > 0;
    const std::int32_t offset = atEnd ? count - 1 : span.start;
    auto rect = object.characterExtents(offset);
    if (rect && isPlaceholderRect(*rect) && offset < count) {
        // Gecko may not place a single character yet where it places the range holding it.
        rect = object.rangeExtents(offset, offset + 1);
    }
    if (!rect || isPlaceholderRect(*rect)) {
        return AttributeResult::failure(axCannotComplete);
    }
    rect->origin.x += atEnd ? rect->size.width : 0;
    rect->size.width = 0;
    return AttributeResult::boxed(*rect);
}

}  // namespace kiv::platform::atspi
