/*
 * Splits, counts and compares text in user-visible characters. The walks hop from one character to
 * the next with unicode::characterEnd, each end being the next start, so finding a position costs
 * time in proportion to the distance walked. Comparison tries the raw bytes first and builds
 * decompositions only when those differ and non-ASCII text is involved.
 */
#include "KivMacHelper/text/characters.h"

#include "KivMacHelper/text/unicode_library.h"

#include <algorithm>

namespace kiv::text {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::vector<std::string_view> splitCharacters(std::string_view text) {
    std::vector<std::string_view> characters;
    // A second scan to count costs less than the reallocations it spares on a long text.
    characters.reserve(characterCount(text));
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = unicode::characterEnd(text, start);
        characters.push_back(text.substr(start, end - start));
        start = end;
    }
    return characters;
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    // The walk ends because characterEnd moves forward by at least one byte and stops at the end
    // of the text.
    for (std::size_t start = 0; start < text.size(); start = unicode::characterEnd(text, start)) {
        ++count;
    }
    return count;
}

std::size_t byteOffsetOfCharacter(std::string_view text, std::int64_t position) {
    std::size_t offset = 0;
    // The offset check also guards characterEnd, which needs a start before the end of the text.
    for (std::int64_t k = 0; k < position && offset < text.size(); ++k) {
        offset = unicode::characterEnd(text, offset);
    }
    return offset;
}

std::int64_t commonPrefixCharacters(std::string_view a, std::string_view b) {
    std::int64_t count = 0;
    std::size_t offsetA = 0;
    std::size_t offsetB = 0;
    // Each text keeps its own offset, since equal characters can differ in size: U+00E9 takes two
    // bytes, while "e" with U+0301 takes three.
    while (offsetA < a.size() && offsetB < b.size()) {
        const std::size_t endA = unicode::characterEnd(a, offsetA);
        const std::size_t endB = unicode::characterEnd(b, offsetB);
        if (!canonicallyEqual(a.substr(offsetA, endA - offsetA),
                              b.substr(offsetB, endB - offsetB))) {
            break;
        }
        ++count;
        offsetA = endA;
        offsetB = endB;
    }
    return count;
}

std::string canonicalForm(std::string_view text) {
    // ASCII characters have no decomposition, so the text already is its canonical form and the
    // library call can be skipped.
    if (isAscii(text)) {
        return std::string(text);
    }
    return unicode::canonicalDecomposition(text);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // Only when both are ASCII are differing bytes decisive: a non-ASCII text can decompose to
    // ASCII (U+212A KELVIN SIGN is canonically "K").
    if (isAscii(a) && isAscii(b)) {
        return false;
    }
    return canonicalForm(a) == canonicalForm(b);
}

}  // namespace kiv::text
