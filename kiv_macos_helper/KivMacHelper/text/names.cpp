/*
 * Prepares names for comparison by trimming the outer white space and then lower-casing what is
 * left. Both steps walk the text code point by code point with unicode::decodeAt, advancing by the
 * decoded length, and neither depends on the locale.
 */
#include "KivMacHelper/text/names.h"

#include "KivMacHelper/text/unicode_library.h"

namespace kiv::text {

namespace {

bool isWhitespaceOrNewline(char32_t codePoint) {
    if (codePoint < 0x80) {
        // The tab and line break controls are listed by hand, as is U+0085 below, because their
        // general category is Cc and the separator test would miss them.
        return codePoint == ' ' || (codePoint >= 0x09 && codePoint <= 0x0D);
    }
    if (codePoint == 0x85) {
        return true;
    }
    using unicode::GeneralCategory;
    const GeneralCategory category = unicode::generalCategory(codePoint);
    return category == GeneralCategory::Zs || category == GeneralCategory::Zl ||
           category == GeneralCategory::Zp;
}

}  // namespace

std::string lowercased(std::string_view text) {
    std::string lower;
    // Only an estimate, since mapping can change the size: U+0130 grows from two bytes to three,
    // and U+212A shrinks from three to one.
    lower.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            lower.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a')
                                                       : static_cast<char>(byte));
            ++i;
            continue;
        }
        const unicode::DecodedCodePoint decoded = unicode::decodeAt(text, i);
        // U+0130 is the one code point whose unconditional full lower-case mapping differs from
        // its simple one: it keeps the dot as U+0307.
        if (decoded.codePoint == 0x0130) {
            lower += "i\xCC\x87";  // U+0069 U+0307
        } else {
            unicode::appendUtf8(lower, unicode::simpleLowercase(decoded.codePoint));
        }
        i += decoded.length;
    }
    return lower;
}

std::string trimmedWhitespaceAndNewlines(std::string_view text) {
    // These starting values mean that nothing has been found yet. A blank or empty text leaves
    // them untouched, so first >= end holds and the result is empty.
    std::size_t first = text.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unicode::DecodedCodePoint decoded = unicode::decodeAt(text, i);
        if (!isWhitespaceOrNewline(decoded.codePoint)) {
            if (first == text.size()) {
                first = i;
            }
            // Moves on with every non-blank code point, so it finally stands after the last one
            // while inner blanks stay inside. For " a b " the result spans bytes 1 to 4.
            end = i + decoded.length;
        }
        i += decoded.length;
    }
    if (first >= end) {
        return {};
    }
    return std::string(text.substr(first, end - first));
}

std::string normalizedName(std::string_view text) {
    return lowercased(trimmedWhitespaceAndNewlines(text));
}

}  // namespace kiv::text
