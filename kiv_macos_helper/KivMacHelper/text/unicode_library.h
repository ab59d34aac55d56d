#pragma once
// Internal to text/: the one door to the Unicode library (utf8proc) and the UTF-8 decoding that
// goes with it. Nothing outside this folder includes this header, and nothing but
// unicode_library.cpp includes utf8proc.h, so the library can be replaced in one place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::text::unicode {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct DecodedCodePoint {
    char32_t codePoint;
    std::size_t length;  // bytes taken from the text, at least 1
};

// The code point starting at byte `position` (< text.size()) of `text`. Callers promise valid
// UTF-8; should they break the promise, a byte that does not start a well-formed sequence reads
// as U+FFFD of length 1, so that no caller can run past the end or loop forever.
inline DecodedCodePoint decodeAt(std::string_view text, std::size_t position) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(position);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return {kReplacementCharacter, 1};
    }
    if (text.size() - position < length) {
        return {kReplacementCharacter, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byteAt(position + i);
        if ((next & 0xC0u) != 0x80u) {
            return {kReplacementCharacter, 1};
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return {kReplacementCharacter, 1};
    }
    return {codePoint, length};
}

// Appends the UTF-8 of a valid code point (not a surrogate, at most U+10FFFF).
inline void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Whether an extended grapheme cluster boundary lies between two consecutive code points.
// `state` carries what the rules need to remember across a text (regional indicator pairs, emoji
// ZWJ sequences): set it to 0 at the start of every text, then ask about every consecutive pair
// in order. Resetting it to 0 after a boundary is also allowed.
bool isGraphemeBoundary(char32_t before, char32_t after, std::int32_t& state);

// The end (exclusive byte offset) of the character that starts at byte `start` (< text.size())
// of `text`.
std::size_t characterEnd(std::string_view text, std::size_t start);

// The canonical decomposition (NFD) of `text`, NUL bytes included. Text that is not valid UTF-8
// comes back unchanged.
std::string canonicalDecomposition(std::string_view text);

// Simple (one to one) lower-case mapping of a code point; the code point itself when it has none.
char32_t simpleLowercase(char32_t codePoint);

enum class GeneralCategory {
    Cn,  // unassigned
    Lu,
    Ll,
    Lt,
    Lm,
    Lo,
    Mn,
    Mc,
    Me,
    Nd,
    Nl,
    No,
    Pc,
    Pd,
    Ps,
    Pe,
    Pi,
    Pf,
    Po,
    Sm,
    Sc,
    Sk,
    So,
    Zs,
    Zl,
    Zp,
    Cc,
    Cf,
    Cs,
    Co,
};

GeneralCategory generalCategory(char32_t codePoint);

}  // namespace kiv::text::unicode
