/*
 * Holds the decoder to one accepted spelling per byte string and checks that the encoder produces
 * it. Two tables cover accepted and refused input, and a loop then sends prefixes of all byte
 * values through both directions.
 */
#include "KivMacHelper/text/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kiv::text {
namespace {

using namespace std::string_literals;

TEST(Base64, DecodesCanonicalEncodings) {
    const struct {
        const char* encoded;
        // A std::string carries its length, so the expected bytes of "+/8A" can end in a NUL.
        std::string decoded;
    } cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYmFy", "foobar"},
        {"w6k=", "\xC3\xA9"},
        {"+/8A", "\xFB\xFF\x00"s},  // the two last alphabet characters, and a NUL byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeBase64(c.encoded), c.decoded) << c.encoded;
    }
}

TEST(Base64, RejectsAnythingButCanonicalStandardBase64) {
    // In "Zh==" the letters stand for 25 and 33, bits 011001 100001. The first eight make "f" and
    // 0001 is left over, while canonical "Zg==" leaves 0000.
    const struct {
        const char* what;
        const char* encoded;
    } cases[] = {
        {"missing padding", "Zg"},
        {"missing one padding character", "Zg="},
        {"length not a multiple of four", "Zm9vY"},
        {"padding in the middle", "Zg==Zm9v"},
        {"padding before data in a group", "Z=g="},
        {"only padding", "===="},
        {"three padding characters", "Z==="},
        {"non-zero bits under double padding", "Zh=="},
        {"non-zero bits under single padding", "Zm9="},
        {"inner blank", "Zm9v YmFy"},
        {"trailing line break", "Zm9v\n"},
        {"trailing CR LF", "Zm9vYmFy\r\n"},
        {"leading blank", " Zm9v"},
        {"URL-safe alphabet", "-_8A"},
        {"character outside the alphabet", "Zm9*"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeBase64(c.encoded), std::nullopt) << c.what;
    }
    // The suffix keeps all four characters. As a plain C string the input would end after "Zm" and
    // fail for its length instead.
    EXPECT_EQ(decodeBase64("Zm\0v"s), std::nullopt) << "NUL byte";
    EXPECT_EQ(decodeBase64("Zm\xC3\xA9"), std::nullopt) << "non-ASCII byte";
}

TEST(Base64, EncodingRoundTripsEveryByteAndEveryRemainder) {
    std::string bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(encodeBase64(""), "");
    EXPECT_EQ(encodeBase64("f"), "Zg==");
    EXPECT_EQ(encodeBase64("fo"), "Zm8=");
    EXPECT_EQ(encodeBase64("foobar"), "Zm9vYmFy");
    // Lengths 0 to 256 pass through each remainder modulo three, hence each padding form. The
    // fixed encodings above are still needed, since a round trip alone would accept any matching
    // pair of functions.
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        const std::string prefix = bytes.substr(0, length);
        EXPECT_EQ(decodeBase64(encodeBase64(prefix)), prefix) << length;
    }
}

}  // namespace
}  // namespace kiv::text
