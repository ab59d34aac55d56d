#include "KivMacHelper/platform/sim/text_field.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::sim {
namespace {

// UTF-16 offsets of every character boundary of `value`, 0 and the end included.
std::vector<std::int64_t> characterBoundaries(std::string_view value) {
    std::vector<std::int64_t> boundaries = {0};
    for (const std::string_view character : text::splitCharacters(value)) {
        boundaries.push_back(boundaries.back() + text::utf16Length(character));
    }
    return boundaries;
}

// UTF-16 offsets of every code point boundary of `value`, 0 and the end included.
std::vector<std::int64_t> codePointBoundaries(std::string_view value) {
    std::vector<std::int64_t> boundaries = {0};
    for (const char32_t point : text::codePointsOfUtf16(text::toUtf16(value))) {
        // A letter followed by a combining accent gives 0, 1, 2 here, but 0, 2 by whole
        // characters.
        boundaries.push_back(boundaries.back() + (point >= 0x10000 ? 2 : 1));
    }
    return boundaries;
}

// The byte offset of a UTF-16 offset, moved back off the middle of a surrogate pair.
std::size_t byteOffset(std::string_view value, std::int64_t offset) {
    for (; offset > 0; --offset) {
        if (const auto byte = text::byteOffsetOfUtf16(value, offset)) {
            return *byte;
        }
    }
    return 0;
}

}  // namespace

Range TextField::selection() const {
    const std::int64_t length = text::utf16Length(*focus_.value);
    // With no stored selection the caret is at the end. For a text of length 5, a stored {3, 10}
    // becomes {3, 2} and {9, 2} becomes {5, 0}.
    const Range range = focus_.selection.value_or(Range{length, 0});
    const std::int64_t start = std::clamp<std::int64_t>(range.location, 0, length);
    return {start, std::clamp<std::int64_t>(range.length, 0, length - start)};
}

std::vector<std::int64_t> TextField::boundaries(TextUnit unit) const {
    return unit == TextUnit::codePoint ? codePointBoundaries(*focus_.value)
                                       : characterBoundaries(*focus_.value);
}

std::int64_t TextField::previousBoundary(std::int64_t offset, TextUnit unit) const {
    const auto boundaries = this->boundaries(unit);
    // Finds the first boundary not below the offset, then steps back one. With boundaries 0, 1, 3,
    // both 3 and 2 give 1, while 0 stays 0.
    const auto after = std::lower_bound(boundaries.begin(), boundaries.end(), offset);
    return after == boundaries.begin() ? 0 : *(after - 1);
}

std::int64_t TextField::nextBoundary(std::int64_t offset, TextUnit unit) const {
    const auto boundaries = this->boundaries(unit);
    // Finds the first boundary strictly above the offset: with 0, 1, 3, offset 1 gives 3, and the
    // end stays put.
    const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), offset);
    return after == boundaries.end() ? boundaries.back() : *after;
}

void TextField::select(std::int64_t anchor, std::int64_t head) {
    // A Range has no direction: anchor 5 with head 2 is stored as {2, 3}, so callers keep the
    // anchor separately.
    focus_.selection = Range{std::min(anchor, head), std::abs(head - anchor)};
}

void TextField::replaceRange(std::int64_t start, std::int64_t end, std::string_view text) {
    std::string& value = *focus_.value;
    // Both offsets refer to the old text, so both are converted before the value changes.
    const std::size_t from = byteOffset(value, start);
    const std::size_t to = byteOffset(value, end);
    value = value.substr(0, from) + std::string(text) + value.substr(to);
    // Bytes and UTF-16 units differ: a two-byte é inserted at the start puts the caret at 1.
    const std::int64_t caret = text::utf16Length(value.substr(0, from + text.size()));
    focus_.selection = Range{caret, 0};
    anchor_.reset();
}

void TextField::insert(std::string_view text) {
    const Range range = selection();
    if (focus_.units.typingReplacesSelection || range.length == 0) {
        replaceRange(range.location, range.location + range.length, text);
        return;
    }
    // The text goes in at the caret, the selection's free end: its start after a selection
    // grown leftwards with Shift, else its end.
    const std::int64_t end = range.location + range.length;
    const std::int64_t caret = anchor_ && *anchor_ == end ? range.location : end;
    replaceRange(caret, caret, text);
}

void TextField::type(std::string_view character) {
    static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
        {"(", ")"}, {"[", "]"}, {"{", "}"}, {"\"", "\""}, {"'", "'"}, {"`", "`"}};
    const Range range = selection();
    const auto pair =
        std::ranges::find(pairs, character, &std::pair<std::string_view, std::string_view>::first);
    if (!focus_.wrapsSelection || range.length == 0 || pair == std::end(pairs)) {
        insert(character);
        return;
    }
    std::string& value = *focus_.value;
    const std::size_t from = byteOffset(value, range.location);
    const std::size_t to = byteOffset(value, range.location + range.length);
    value = value.substr(0, from) + std::string(pair->first) + value.substr(from, to - from) +
            std::string(pair->second) + value.substr(to);
    focus_.selection = Range{range.location + text::utf16Length(pair->first), range.length};
    anchor_.reset();
}

void TextField::deleteBackward() {
    const Range range = selection();
    if (range.length > 0) {
        replaceRange(range.location, range.location + range.length, "");
    } else {
        // At the start of the text this range is empty, so nothing is removed.
        replaceRange(previousBoundary(range.location, focus_.units.backspace), range.location, "");
    }
}

void TextField::deleteForward() {
    const Range range = selection();
    if (range.length > 0) {
        replaceRange(range.location, range.location + range.length, "");
    } else {
        replaceRange(range.location, nextBoundary(range.location, focus_.units.forwardDelete), "");
    }
}

void TextField::moveLeft(bool extend) {
    const Range range = selection();
    const std::int64_t end = range.location + range.length;
    if (extend) {
        // A fresh selection grows from the caret; one in progress moves its free end.
        const std::int64_t anchor = anchor_.value_or(end);
        // The head is the end opposite the anchor. For {3, 2}, anchor 5 moves 3 further left and
        // grows the selection, while anchor 3 moves 5 back and shrinks it.
        const std::int64_t head = anchor == range.location ? end : range.location;
        select(anchor, previousBoundary(head, focus_.units.arrows));
        anchor_ = anchor;
        return;
    }
    anchor_.reset();
    const std::int64_t caret =
        range.length > 0 ? range.location : previousBoundary(range.location, focus_.units.arrows);
    focus_.selection = Range{caret, 0};
}

void TextField::moveRight(bool extend) {
    const Range range = selection();
    const std::int64_t end = range.location + range.length;
    if (extend) {
        // Mirrors moveLeft: without an anchor, the start is fixed and the end moves.
        const std::int64_t anchor = anchor_.value_or(range.location);
        const std::int64_t head = anchor == end ? range.location : end;
        select(anchor, nextBoundary(head, focus_.units.arrows));
        anchor_ = anchor;
        return;
    }
    anchor_.reset();
    focus_.selection = Range{range.length > 0 ? end : nextBoundary(end, focus_.units.arrows), 0};
}

void TextField::selectToStart() {
    const Range range = selection();
    // An anchor already in use is kept. From a caret at 4 this selects {0, 4}, and a following
    // Shift+Right moves the start, not the 4.
    const std::int64_t anchor = anchor_.value_or(range.location + range.length);
    select(anchor, 0);
    anchor_ = anchor;
}

void TextField::placeCaretAt(Point point) {
    const TextLayout& layout = focus_.layout;
    const auto boundaries = characterBoundaries(*focus_.value);
    // Every character counts as one column: x 27 with the layout at 10 and a width of 8 gives
    // 2.125, which rounds to boundary 2.
    const double column = layout.charWidth > 0 ? (point.x - layout.x) / layout.charWidth : 0;
    const auto last = static_cast<double>(boundaries.size() - 1);
    // Clamped before the cast, because a click left of the text gives a negative column that an
    // unsigned index cannot hold.
    const auto index = static_cast<std::size_t>(std::clamp(std::round(column), 0.0, last));
    focus_.selection = Range{boundaries[index], 0};
    anchor_.reset();
}

}  // namespace kiv::platform::sim
