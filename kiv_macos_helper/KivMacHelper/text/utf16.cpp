/*
 * Converts between UTF-8 and UTF-16 and maps offsets between bytes, code points, characters and
 * UTF-16 units. Most of the measuring needs no decoding: a continuation byte adds nothing, and a
 * lead byte alone tells whether its code point takes one unit or two. The two conversions from
 * UTF-16 share forEachCodePoint and differ in how they treat a lone surrogate. Range lookup builds
 * on byteOffsetOfUtf16, whose empty result for a split pair tells byteOffsetNear to step on.
 */
#include "KivMacHelper/text/utf16.h"

#include <algorithm>

#include "KivMacHelper/text/unicode_library.h"

namespace kiv::text {

namespace {

// UTF-16 units of the code point whose UTF-8 starts with `lead`: four-byte sequences are the
// astral code points, which take a surrogate pair.
std::int64_t utf16UnitsOfLead(unsigned char lead) {
    return lead >= 0xF0 ? 2 : 1;
}

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

}  // namespace

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool reachesBeyondBmp(std::u16string_view units) {
    return std::ranges::any_of(
        units, [](char16_t unit) { return isHighSurrogate(unit) || isLowSurrogate(unit); });
}

std::int64_t utf16Length(std::string_view text) {
    std::int64_t length = 0;
    for (const char byte : text) {
        // Counts each code point once, at its lead byte: "a" followed by U+1F600 is five bytes but
        // 1 + 2 = 3 units.
        if (!isContinuation(byte)) {
            length += utf16UnitsOfLead(static_cast<unsigned char>(byte));
        }
    }
    return length;
}

std::u16string toUtf16(std::string_view text) {
    std::u16string units;
    // The byte count is an upper bound, as no code point has more UTF-16 units than UTF-8 bytes.
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unicode::DecodedCodePoint decoded = unicode::decodeAt(text, i);
        const char32_t codePoint = decoded.codePoint;
        if (codePoint < 0x10000) {
            units.push_back(static_cast<char16_t>(codePoint));
        } else {
            // For U+1F600 the offset is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its
            // lower ten, 0x200, give 0xDE00.
            const char32_t offset = codePoint - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
        i += decoded.length;
    }
    return units;
}

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

char32_t codePointOfPair(char16_t high, char16_t low) {
    // The reverse of the split in toUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    return 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
}

// Walks `units` code point by code point; false from `visit` (given nothing for a lone surrogate)
// stops the walk.
template <typename Visit>
void forEachCodePoint(std::u16string_view units, Visit visit) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        std::optional<char32_t> point = unit;
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            point = codePointOfPair(unit, units[i + 1]);
            // Skips the low half just used, which would otherwise be visited again as a lone
            // surrogate.
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            point.reset();
        }
        if (!visit(point)) {
            return;
        }
    }
}

}  // namespace

std::optional<std::string> fromUtf16(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    // Starts true so that empty input, for which the visitor is not called, gives an empty string
    // rather than nothing.
    bool paired = true;
    forEachCodePoint(units, [&](std::optional<char32_t> point) {
        if (point) {
            unicode::appendUtf8(text, *point);
        }
        // A lone surrogate stops the walk here, so false is the final value and the text gathered
        // so far is discarded.
        paired = point.has_value();
        return paired;
    });
    return paired ? std::optional(text) : std::nullopt;
}

std::u32string codePointsOfUtf16(std::u16string_view units) {
    std::u32string points;
    forEachCodePoint(units, [&](std::optional<char32_t> point) {
        points.push_back(point.value_or(replacementCharacter));
        return true;
    });
    return points;
}

std::int64_t utf16OffsetOfCharacter(std::string_view text, std::int64_t characterPosition) {
    std::size_t end = 0;
    for (std::int64_t k = 0; k < characterPosition && end < text.size(); ++k) {
        end = unicode::characterEnd(text, end);
    }
    return utf16Length(text.substr(0, end));
}

std::optional<std::size_t> byteOffsetOfUtf16(std::string_view text, std::int64_t utf16Offset) {
    if (utf16Offset < 0) {
        return std::nullopt;
    }
    std::int64_t units = 0;
    std::size_t i = 0;
    // Steps over whole code points, so units can pass the target by one. With U+1F600 alone,
    // offset 1 ends at units 2 and is refused, while offset 2 gives byte 4.
    while (units < utf16Offset && i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        units += utf16UnitsOfLead(lead);
        do {
            ++i;
        } while (i < text.size() && isContinuation(text[i]));
    }
    // Overshooting means the offset fell between the two halves of a surrogate pair; falling
    // short means it lies past the end.
    if (units != utf16Offset) {
        return std::nullopt;
    }
    return i;
}

namespace {

// The byte offset of a UTF-16 offset inside `text`, moved off the middle of a surrogate pair in
// `direction` (-1 or +1).
std::size_t byteOffsetNear(std::string_view text, std::int64_t offset, int direction) {
    // Ends only if a valid offset lies in the given direction. The caller clamps to 0..total, and
    // both of those ends are valid, so one step out of a pair is enough.
    for (;; offset += direction) {
        if (const auto byte = byteOffsetOfUtf16(text, offset)) {
            return *byte;
        }
    }
}

}  // namespace

ByteSpan byteSpanOfUtf16Range(std::string_view text, std::int64_t location, std::int64_t length) {
    const std::int64_t total = utf16Length(text);
    location = std::clamp<std::int64_t>(location, 0, total);
    // Needs the clamped location: the bound is then not negative, and location + length cannot
    // exceed total.
    length = std::clamp<std::int64_t>(length, 0, total - location);
    // The edges move outwards. In "a", U+1F600, "b", the range at 2 with length 1 starts inside
    // the pair, so its start moves back to unit 1 and the span is bytes 1 to 5.
    const std::size_t start = byteOffsetNear(text, location, -1);
    // An empty range reuses start. Rounding its end upwards would turn a caret inside a pair into
    // a selection of the whole code point.
    const std::size_t end = length == 0 ? start : byteOffsetNear(text, location + length, +1);
    return {start, end};
}

std::int64_t utf16OffsetOfCodePoint(std::string_view text, std::int64_t codePoints) {
    std::int64_t units = 0;
    std::int64_t seen = 0;
    for (const char byte : text) {
        if (isContinuation(byte)) {
            continue;
        }
        // Tested before counting, so the walk stops at the lead byte of the first code point
        // outside the limit, and zero or a negative count gives 0.
        if (seen >= codePoints) {
            break;
        }
        ++seen;
        units += utf16UnitsOfLead(static_cast<unsigned char>(byte));
    }
    return units;
}

std::int64_t codePointOffsetOfUtf16(std::string_view text, std::int64_t units, bool roundUp) {
    std::int64_t seenUnits = 0;
    std::int64_t codePoints = 0;
    for (const char byte : text) {
        if (isContinuation(byte)) {
            continue;
        }
        const std::int64_t width = utf16UnitsOfLead(static_cast<unsigned char>(byte));
        // True when this code point would reach past the offset. For "a" and U+1F600 with units 2,
        // one unit is seen and the next width is 2, so the answer is 2 with roundUp and 1 without.
        if (seenUnits + width > units) {
            // The second test holds only strictly inside a pair, so an offset on a boundary, or
            // one at or below zero, is not rounded up.
            if (roundUp && seenUnits < units) {
                ++codePoints;
            }
            break;
        }
        seenUnits += width;
        ++codePoints;
    }
    return codePoints;
}

}  // namespace kiv::text
