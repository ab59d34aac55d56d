#include "KivMacHelper/platform/x11/text_offsets.h"

namespace kiv::platform::x11 {
namespace {

// The lead byte of every code point; continuation bytes are 10xxxxxx.
bool isLeadByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// A four-byte sequence is the only one that takes two UTF-16 units.
std::int64_t unitsOfLead(char byte) {
    return static_cast<unsigned char>(byte) >= 0xF0 ? 2 : 1;
}

}  // namespace

std::int64_t utf16OffsetOfCodePoint(std::string_view text, std::int64_t codePoints) {
    if (codePoints <= 0) {
        return 0;
    }
    std::int64_t units = 0;
    std::int64_t seen = 0;
    for (const char byte : text) {
        if (!isLeadByte(byte)) {
            continue;
        }
        if (seen == codePoints) {
            break;
        }
        ++seen;
        units += unitsOfLead(byte);
    }
    return units;
}

std::int64_t codePointOffsetOfUtf16(std::string_view text, std::int64_t units, bool roundUp) {
    std::int64_t seenUnits = 0;
    std::int64_t codePoints = 0;
    for (const char byte : text) {
        if (!isLeadByte(byte)) {
            continue;
        }
        const std::int64_t width = unitsOfLead(byte);
        if (seenUnits + width > units) {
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

}  // namespace kiv::platform::x11
