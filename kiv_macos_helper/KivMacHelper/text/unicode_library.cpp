#include "KivMacHelper/text/unicode_library.h"

#include <cstdlib>
#include <memory>

#include <utf8proc.h>

namespace kiv::text::unicode {

namespace {

bool inRange(char32_t codePoint, char32_t first, char32_t last) {
    return codePoint >= first && codePoint <= last;
}

// utf8proc's tables give an unassigned code point no grapheme property at all, while Unicode
// assigns properties ahead of time to whole reserved ranges. Newer emoji arrive in those ranges
// long before the tables do, so without this an emoji ZWJ sequence holding one would split in
// two. We stand in an assigned code point with the same property for the lookup.
char32_t withReservedProperties(char32_t codePoint) {
    // Below U+2060 there is nothing to map: skips the table lookup for most text.
    if (codePoint < 0x2060) {
        return codePoint;
    }
    const bool pictographicBlock =
        inRange(codePoint, 0x1F000, 0x1FAFF) || inRange(codePoint, 0x1FC00, 0x1FFFD);
    const bool ignorableBlock = inRange(codePoint, 0x2060, 0x206F) ||
                                inRange(codePoint, 0xFFF0, 0xFFF8) ||
                                inRange(codePoint, 0xE0000, 0xE0FFF);
    if (!pictographicBlock && !ignorableBlock) {
        return codePoint;
    }
    if (utf8proc_category(static_cast<utf8proc_int32_t>(codePoint)) != UTF8PROC_CATEGORY_CN) {
        return codePoint;
    }
    // U+00A9 COPYRIGHT SIGN is Extended_Pictographic and nothing else the rules look at; reserved
    // default-ignorables break like controls (they are Grapheme_Cluster_Break=Control).
    return pictographicBlock ? char32_t{0x00A9} : char32_t{0x0001};
}

struct FreeDeleter {
    void operator()(utf8proc_uint8_t* bytes) const { std::free(bytes); }
};

}  // namespace

bool isGraphemeBoundary(char32_t before, char32_t after, std::int32_t& state) {
    return utf8proc_grapheme_break_stateful(
        static_cast<utf8proc_int32_t>(withReservedProperties(before)),
        static_cast<utf8proc_int32_t>(withReservedProperties(after)), &state);
}

std::size_t characterEnd(std::string_view text, std::size_t start) {
    DecodedCodePoint current = decodeAt(text, start);
    std::size_t position = start + current.length;
    // Each character is measured with a fresh state: allowed right after a boundary, and it lets
    // any caller start at any character.
    std::int32_t state = 0;
    while (position < text.size()) {
        const auto nextByte = static_cast<unsigned char>(text[position]);
        // Between two ASCII code points the only rule that joins is CR LF, and nothing joins
        // after LF; so no library call is needed, and the character ends here or after the LF.
        if (current.codePoint < 0x80 && nextByte < 0x80) {
            if (current.codePoint == '\r' && nextByte == '\n') {
                return position + 1;
            }
            return position;
        }
        const DecodedCodePoint next = decodeAt(text, position);
        if (isGraphemeBoundary(current.codePoint, next.codePoint, state)) {
            return position;
        }
        current = next;
        position += next.length;
    }
    return position;
}

std::string canonicalDecomposition(std::string_view text) {
    utf8proc_uint8_t* mapped = nullptr;
    // The length is passed explicitly (no UTF8PROC_NULLTERM) so that a NUL byte is an ordinary
    // character rather than the end of the text.
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, FreeDeleter> owned(mapped);
    if (length < 0 || owned == nullptr) {
        return std::string(text);
    }
    return std::string(reinterpret_cast<const char*>(owned.get()),
                       static_cast<std::size_t>(length));
}

char32_t simpleLowercase(char32_t codePoint) {
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(codePoint)));
}

GeneralCategory generalCategory(char32_t codePoint) {
    static_assert(static_cast<int>(GeneralCategory::Cn) == UTF8PROC_CATEGORY_CN);
    static_assert(static_cast<int>(GeneralCategory::Zs) == UTF8PROC_CATEGORY_ZS);
    static_assert(static_cast<int>(GeneralCategory::Zl) == UTF8PROC_CATEGORY_ZL);
    static_assert(static_cast<int>(GeneralCategory::Zp) == UTF8PROC_CATEGORY_ZP);
    static_assert(static_cast<int>(GeneralCategory::Co) == UTF8PROC_CATEGORY_CO);
    return static_cast<GeneralCategory>(
        utf8proc_category(static_cast<utf8proc_int32_t>(codePoint)));
}

}  // namespace kiv::text::unicode
