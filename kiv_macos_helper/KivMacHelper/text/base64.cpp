/*
 * Converts between bytes and Base64 text, both directions resting on one alphabet string. Encoding
 * indexes that string, and decoding uses its inverse, a table built at compile time, so the two
 * cannot drift apart. Both work in 24-bit groups, three bytes against four symbols, with short
 * groups filled up by zero bits at the low end. A bad group drops the whole result, so callers
 * never get a partial text.
 */
#include "KivMacHelper/text/base64.h"

#include <array>
#include <cstdint>

namespace kiv::text {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::int8_t kNotInAlphabet = -1;

constexpr std::array<std::int8_t, 256> makeDecodingTable() {
    std::array<std::int8_t, 256> table{};
    // Without the fill, unlisted bytes would hold 0 and decode as "A". "=" keeps the marker as
    // well, which is how misplaced padding gets rejected.
    table.fill(kNotInAlphabet);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr std::array<std::int8_t, 256> kDecodingTable = makeDecodingTable();

int sextet(char c) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise become negative
    // indexes.
    return kDecodingTable[static_cast<unsigned char>(c)];
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view encoded) {
    if (encoded.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string decoded;
    decoded.reserve(encoded.size() / 4 * 3);
    for (std::size_t group = 0; group < encoded.size(); group += 4) {
        const bool last = group + 4 == encoded.size();
        const std::string_view quad = encoded.substr(group, 4);
        // "=" may only end the text: one or two of them, in the last group.
        std::size_t padding = 0;
        if (last) {
            // Padding is counted from the end, so "AB=C" counts as unpadded and fails at "=" in
            // the lookup below.
            if (quad[3] == '=') {
                padding = quad[2] == '=' ? 2 : 1;
            }
        }
        std::uint32_t bits = 0;
        for (std::size_t k = 0; k < 4 - padding; ++k) {
            const int value = sextet(quad[k]);
            if (value == kNotInAlphabet) {
                return std::nullopt;
            }
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
        }
        // Moves the symbols to the top of the 24 bits: "TQ==" gives 19 and 16, so 0x4D0, then
        // 0x4D0000, whose top byte is "M". "TR==" gives 0x4D1000 and fails the check below.
        bits <<= 6 * padding;
        // Canonical encodings only: the bits a padded group leaves over must be zero, so that
        // every byte string has exactly one encoding.
        if ((padding == 1 && (bits & 0xFFu) != 0) || (padding == 2 && (bits & 0xFFFFu) != 0)) {
            return std::nullopt;
        }
        decoded.push_back(static_cast<char>((bits >> 16) & 0xFFu));
        if (padding < 2) {
            decoded.push_back(static_cast<char>((bits >> 8) & 0xFFu));
        }
        if (padding < 1) {
            decoded.push_back(static_cast<char>(bits & 0xFFu));
        }
    }
    return decoded;
}

std::string encodeBase64(std::string_view bytes) {
    std::string encoded;
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    // The subtraction cannot wrap, because i grows by 3 only while at least 3 bytes remain.
    for (; bytes.size() - i >= 3; i += 3) {
        const std::uint32_t bits = (byteAt(i) << 16) | (byteAt(i + 1) << 8) | byteAt(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) {
            encoded.push_back(kAlphabet[(bits >> shift) & 0x3Fu]);
        }
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t bits = byteAt(i) << 16;
        if (rest == 2) {
            bits |= byteAt(i + 1) << 8;
        }
        encoded.push_back(kAlphabet[(bits >> 18) & 0x3Fu]);
        encoded.push_back(kAlphabet[(bits >> 12) & 0x3Fu]);
        encoded.push_back(rest == 2 ? kAlphabet[(bits >> 6) & 0x3Fu] : '=');
        encoded.push_back('=');
    }
    return encoded;
}

}  // namespace kiv::text
