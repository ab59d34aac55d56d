#include "KivMacHelper/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace kiv::text {

namespace {

// Most texts are mostly ASCII: skip it eight bytes at a time.
std::size_t asciiPrefixLength(std::string_view bytes) {
    std::size_t i = 0;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    while (bytes.size() - i >= 8) {
        std::uint64_t block = 0;
        std::memcpy(&block, bytes.data() + i, sizeof block);
        if ((block & kHighBits) != 0) {
            break;
        }
        i += 8;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) {
        ++i;
    }
    return i;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0u) == 0x80u;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t size = bytes.size();
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < size) {
        if (at(i) < 0x80) {
            i += asciiPrefixLength(bytes.substr(i));
            continue;
        }
        const unsigned char lead = at(i);
        // The well-formed sequences of the Unicode Standard's table: the ranges allowed for the
        // second byte rule out overlong forms, surrogates and code points above U+10FFFF.
        std::size_t length = 0;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            secondLow = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3;
            secondHigh = 0x9F;
        } else if (lead == 0xF0) {
            length = 4;
            secondLow = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            secondHigh = 0x8F;
        } else {
            return false;  // a stray continuation byte, C0, C1 or F5..FF
        }
        if (size - i < length) {
            return false;
        }
        if (at(i + 1) < secondLow || at(i + 1) > secondHigh) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (!isContinuation(at(i + k))) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

}  // namespace kiv::text
