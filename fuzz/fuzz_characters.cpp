// Characters (grapheme clusters) of any valid UTF-8 text, and the UTF-16 measures built on them:
// the split loses and invents nothing, every count agrees with it, offsets grow with the position
// and land on the boundaries, and canonical equality behaves as an equality. A second text for the
// pairwise checks follows the first 0xFF byte (which UTF-8 never contains), if there is one.
// A part that is not UTF-8 is read one byte per code point from a list of those that the
// segmentation and normalisation rules treat specially, so that every input makes a text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"
#include "KivMacHelper/text/utf8.h"

namespace {

void failIf(bool failed, const char* what) {
    if (failed) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// Controls, combining marks of several classes, Hangul jamo and syllables, Indic letters and
// marks, emoji with their modifiers and joiners, regional indicators, tags, characters with
// canonical decompositions, and reserved code points of the emoji and ignorable ranges.
constexpr char32_t kSpecialCodePoints[32] = {
    U'\r',         U'\n',        U'\0',         U'A',          U'e',          U'\u00E9',
    U'\u0301',     U'\u0308',    U'\u0323',     U'\u0307',     U'\u0915',     U'\u094D',
    U'\u093F',     U'\u0E33',    U'\u0600',     U'\u1100',     U'\u1161',     U'\u11A8',
    U'\uAC00',     U'\uAC01',    U'\u200D',     U'\u2764',     U'\uFE0F',     U'\u212B',
    U'\u1E0A',     U'\u2060',    U'\U0001F1E6', U'\U0001F1E7', U'\U0001F44D', U'\U0001F3FD',
    U'\U000E0041', U'\U0001FAF9'};

std::string textOf(std::string_view bytes) {
    if (kiv::text::isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::u16string units;
    for (const char byte : bytes) {
        const char32_t codePoint = kSpecialCodePoints[static_cast<unsigned char>(byte) % 32];
        if (codePoint < 0x10000) {
            units.push_back(static_cast<char16_t>(codePoint));
        } else {
            units.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        }
    }
    return kiv::text::fromUtf16(units).value();
}

void checkCharacters(std::string_view text) {
    const std::vector<std::string_view> characters = kiv::text::splitCharacters(text);
    failIf(characters.size() != kiv::text::characterCount(text), "count differs from the split");

    const std::size_t sampleStride = characters.size() / 32 + 1;
    std::string joined;
    std::int64_t units = 0;
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < characters.size(); ++k) {
        const std::string_view character = characters[k];
        failIf(character.empty(), "an empty character");
        failIf(character.data() != text.data() + bytes, "a character does not follow the last");
        failIf(!kiv::text::isValidUtf8(character), "a character splits a code point");
        failIf(kiv::text::characterCount(character) != 1, "a character is more than one alone");
        // Both lookups walk the text from its start: a sample of positions keeps a long input
        // from costing the square of its length.
        if (k % sampleStride == 0 || k + 1 == characters.size()) {
            failIf(kiv::text::utf16OffsetOfCharacter(text, static_cast<std::int64_t>(k)) != units,
                   "the offset of a character is not the length before it");
            failIf(kiv::text::byteOffsetOfUtf16(text, units) != bytes,
                   "the byte offset of a character's start differs");
        }
        joined += character;
        units += kiv::text::utf16Length(character);
        bytes += character.size();
    }
    failIf(joined != text, "the characters do not make up the text");
    const std::int64_t length = kiv::text::utf16Length(text);
    failIf(units != length, "the UTF-16 length is not the sum over the characters");
    const auto count = static_cast<std::int64_t>(characters.size());
    failIf(kiv::text::utf16OffsetOfCharacter(text, count) != length, "the end is not the length");
    failIf(kiv::text::utf16OffsetOfCharacter(text, count + 3) != length, "past the end differs");
    failIf(kiv::text::utf16OffsetOfCharacter(text, -1) != 0, "before the start is not 0");
    failIf(kiv::text::byteOffsetOfUtf16(text, length + 1).has_value(), "an offset past the end");
    failIf(kiv::text::byteOffsetOfUtf16(text, -1).has_value(), "a negative offset");

    const std::u16string converted = kiv::text::toUtf16(text);
    failIf(static_cast<std::int64_t>(converted.size()) != length, "toUtf16 has another length");
    failIf(kiv::text::fromUtf16(converted) != text, "fromUtf16(toUtf16(text)) differs");

    const std::string canonical = kiv::text::canonicalForm(text);
    failIf(!kiv::text::canonicallyEqual(text, text), "a text differs from itself");
    failIf(!kiv::text::canonicallyEqual(text, canonical), "a text differs from its canonical form");
    failIf(kiv::text::canonicalForm(canonical) != canonical, "the canonical form is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\xFF');
    const std::string first = textOf(input.substr(0, split));
    const std::string second =
        textOf(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    checkCharacters(first);
    checkCharacters(second);

    const bool equal = kiv::text::canonicallyEqual(first, second);
    failIf(equal != kiv::text::canonicallyEqual(second, first), "canonical equality not symmetric");
    failIf(equal != (kiv::text::canonicalForm(first) == kiv::text::canonicalForm(second)),
           "canonical equality differs from equal canonical forms");
    return 0;
}
