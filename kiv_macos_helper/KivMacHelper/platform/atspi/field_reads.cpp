#include "KivMacHelper/platform/atspi/field_reads.h"

#include <algorithm>

#include "KivMacHelper/platform/atspi/role_names.h"
#include "KivMacHelper/platform/atspi/view_border.h"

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

namespace {

bool unplaced(const std::optional<Rect>& rect) {
    return !rect || isPlaceholderRect(*rect) || rect->size.width < 0 || rect->size.height < 0;
}

// An empty range is the caret's line at `offset`: the left edge of the character there, or the
// right edge of the one before it at the end of the text, and before a line break that the
// toolkit gives no place (KDE's editor) when the line holds one.
std::optional<Rect> caretLine(const AccessibleObject& object, std::int32_t offset,
                              std::int32_t count, std::int32_t lineStart) {
    const bool atEnd = offset >= count && count > 0;
    auto rect = atEnd ? std::nullopt : object.characterExtents(offset);
    if (rect && isPlaceholderRect(*rect) && offset < count) {
        // Gecko may not place a single character yet where it places the range holding it.
        rect = object.rangeExtents(offset, offset + 1);
    }
    if (!unplaced(rect)) {
        rect->size.width = 0;
        return rect;
    }
    if (!atEnd && offset <= lineStart) {
        return std::nullopt;
    }
    auto before = object.characterExtents(std::min(offset, count) - 1);
    if (unplaced(before)) {
        return std::nullopt;
    }
    before->origin.x += before->size.width;
    before->size.width = 0;
    return before;
}

// Qt's plain text view places each paragraph's lines from its own top, forgetting where the
// paragraph lies: every line after a line break is reported at the height of the text's first.
// A caret there cannot be placed.
bool reportedOnTheFirstLine(const AccessibleObject& object, const Rect& rect,
                            std::int32_t lineStart) {
    if (lineStart == 0) {
        return false;
    }
    const auto first = object.characterExtents(0);
    return !unplaced(first) && first->origin.y == rect.origin.y;
}

}  // namespace

AttributeResult boundsForRange(const AccessibleObject& object, Range range,
                               const TextConvention& convention) {
    if (!object.implements(interfaces::text)) {
        return AttributeResult::failure(axAttributeUnsupported);
    }
    auto state = object.textState(true);
    if (!state.published) {
        return AttributeResult::failure(axCannotComplete);
    }
    const std::string published = std::move(*state.published);
    const TextSpan span = spanOfRange(fieldText(published, convention), range, convention.unit);
    const std::int32_t lineStart = lineStartOffset(published, span.start, convention.unit);
    auto rect = span.end > span.start
                    ? object.rangeExtents(span.start, span.end)
                    : caretLine(object, span.start, state.characters.value_or(0), lineStart);
    if (!rect || isPlaceholderRect(*rect) || reportedOnTheFirstLine(object, *rect, lineStart)) {
        return AttributeResult::failure(axCannotComplete);
    }
    rect->origin.x -= viewBorderShift(object, lineStart);
    return AttributeResult::boxed(*rect);
}

}  // namespace kiv::platform::atspi
