#include "KivMacHelper/platform/atspi/text_convention.h"

#include <algorithm>

#include "KivMacHelper/text/utf16.h"

namespace kiv::platform::atspi {
namespace {

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// Offsets of the toolkit's unit before the first `bytes` bytes of `text` (a code point boundary).
std::int32_t unitsBefore(std::string_view text, std::size_t bytes, OffsetUnit unit) {
    // In code points, each byte that is not a continuation byte counts as one: the three bytes of
    // "aé" give 2.
    const std::string_view head = text.substr(0, bytes);
    if (unit == OffsetUnit::utf16) {
        return static_cast<std::int32_t>(text::utf16Length(head));
    }
    return static_cast<std::int32_t>(
        std::count_if(head.begin(), head.end(), [](char byte) { return !isContinuation(byte); }));
}

// Offsets travel as 32-bit integers: a negative value becomes 0 and one too large becomes
// INT32_MAX, instead of wrapping round.
std::int32_t toOffset(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, INT32_MAX));
}

}  // namespace

TextConvention textConventionOf(std::string_view toolkitName, std::string_view applicationName) {
    if (toolkitName == javaToolkit) {
        return {OffsetUnit::utf16, false, false};
    }
    if (toolkitName == "Qt" || applicationName == "soffice") {
        return {OffsetUnit::utf16, false};
    }
    if (toolkitName == "Gecko") {
        return {OffsetUnit::utf16, true};
    }
    return {};
}

std::string fieldText(std::string published, const TextConvention& convention) {
    if (!convention.fillsAfterAstral) {
        return published;
    }
    // A code point beyond the Basic Multilingual Plane takes four bytes in UTF-8 (lead byte
    // 0xF0 to 0xF4); the filler after it is U+FEFF, EF BB BF.
    constexpr std::string_view filler = "\xEF\xBB\xBF";
    std::string text;
    text.reserve(published.size());
    for (std::size_t at = 0; at < published.size();) {
        const auto lead = static_cast<unsigned char>(published[at]);
        const std::size_t length = lead >= 0xF0U ? 4 : lead >= 0xE0U ? 3 : lead >= 0xC0U ? 2 : 1;
        text.append(published, at, length);
        at += length;
        // Only one U+FEFF directly after a four-byte code point is dropped; one anywhere else
        // belongs to the field's own text and stays.
        if (length == 4 && std::string_view(published).substr(at, filler.size()) == filler) {
            at += filler.size();
        }
    }
    return text;
}

TextSpan spanOfRange(std::string_view text, Range range, OffsetUnit unit) {
    // The start rounds down and the end rounds up. In "a😀b" the range at 2 of length 1 begins
    // inside the pair: it becomes code points 1 to 2, or UTF-16 offsets 1 to 3.
    const std::int64_t start = text::codePointOffsetOfUtf16(text, range.location, false);
    const std::int64_t end =
        text::codePointOffsetOfUtf16(text, range.location + range.length, true);
    if (unit == OffsetUnit::codePoint) {
        return {toOffset(start), toOffset(end)};
    }
    return {toOffset(text::utf16OffsetOfCodePoint(text, start)),
            toOffset(text::utf16OffsetOfCodePoint(text, end))};
}

Range rangeOfSpan(std::string_view text, std::int32_t start, std::int32_t end, OffsetUnit unit) {
    if (unit == OffsetUnit::utf16) {
        const std::int64_t length = text::utf16Length(text);
        // Offsets outside the text are pulled in, and an end before the start gives an empty
        // range: in a text of 5 units, 3 to 9 becomes location 3, length 2, and 4 to 2 becomes
        // location 4, length 0.
        const std::int64_t location = std::clamp<std::int64_t>(start, 0, length);
        return {location, std::clamp<std::int64_t>(end, location, length) - location};
    }
    const std::int64_t location = text::utf16OffsetOfCodePoint(text, start);
    return {location,
            std::max<std::int64_t>(text::utf16OffsetOfCodePoint(text, end), location) - location};
}

TextEdit editBetween(std::string_view current, std::string_view wanted, OffsetUnit unit) {
    const std::size_t shorter = std::min(current.size(), wanted.size());
    std::size_t prefix = 0;
    while (prefix < shorter && current[prefix] == wanted[prefix]) {
        ++prefix;
    }
    // Both texts agree up to here, so a boundary of one is a boundary of the other.
    while (prefix > 0 && prefix < current.size() && isContinuation(current[prefix])) {
        --prefix;
    }
    while (prefix > 0 && prefix < wanted.size() && isContinuation(wanted[prefix])) {
        --prefix;
    }
    std::size_t suffix = 0;
    // The bound keeps the common end from overlapping the common start: from "aa" to "aaa" the
    // prefix takes 2 bytes and leaves the suffix none, so one "a" is inserted at offset 2.
    while (suffix < shorter - prefix &&
           current[current.size() - 1 - suffix] == wanted[wanted.size() - 1 - suffix]) {
        ++suffix;
    }
    // A common end starts at a lead byte in both texts.
    while (suffix > 0 && isContinuation(current[current.size() - suffix])) {
        --suffix;
    }
    const std::size_t currentEnd = current.size() - suffix;
    // The span counts in the toolkit's unit, but the insertion is cut from `wanted` by bytes.
    return {{unitsBefore(current, prefix, unit), unitsBefore(current, currentEnd, unit)},
            std::string(wanted.substr(prefix, wanted.size() - suffix - prefix))};
}

std::int32_t insertionLength(std::string_view text, OffsetUnit unit) {
    // The offset unit also tells the two length rules apart: "😀" gives 2 in UTF-16 units and
    // otherwise 4, its bytes.
    return unit == OffsetUnit::utf16 ? toOffset(text::utf16Length(text)) : toOffset(text.size());
}

bool isPlaceholderRect(const Rect& rect) {
    // Both sides must be at most 1, so a real caret at the origin, 1 wide and 20 high, is not
    // taken for a placeholder.
    return rect.origin == Point{} && rect.size.width <= 1 && rect.size.height <= 1;
}

}  // namespace kiv::platform::atspi
