/*
 * Gives isValidUtf8 byte strings on both sides of each boundary of well-formed UTF-8 and checks
 * its verdict. Other rows put a NUL, a multi-byte sequence or a truncated one after ASCII text,
 * where a check that takes several bytes at a time could go wrong.
 */
#include "KivMacHelper/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv::text {
namespace {

using namespace std::string_literals;

struct Utf8Case {
    const char* what;
    std::string bytes;
    bool valid;
};

// The overlong and out-of-range rows differ from valid ones in the second byte. E0 9F BF would
// decode to 7FF, which fits two bytes, while E0 A0 80 is 800, the first value to need three.
// Likewise F4 90 80 80 would be 110000, one past the last code point.
TEST(Utf8, ValidityFollowsTheWellFormedTable) {
    const Utf8Case cases[] = {
        {"empty", "", true},
        {"ASCII longer than one block", "the quick brown fox jumps", true},
        {"NUL in the middle", "a\0b"s, true},
        {"only NUL", "\0"s, true},
        {"two-byte smallest", "\xC2\x80", true},
        {"three-byte smallest", "\xE0\xA0\x80", true},
        {"last before surrogates", "\xED\x9F\xBF", true},
        {"first after surrogates", "\xEE\x80\x80", true},
        {"four-byte smallest", "\xF0\x90\x80\x80", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"non-ASCII after a full ASCII block", "abcdefgh\xC3\xA9", true},
        {"overlong NUL", "\xC0\x80", false},
        {"overlong two-byte", "\xC1\xBF", false},
        {"overlong three-byte", "\xE0\x9F\xBF", false},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
        {"high surrogate", "\xED\xA0\x80", false},
        {"low surrogate", "\xED\xBF\xBF", false},
        {"surrogate pair as CESU-8", "\xED\xA0\xBD\xED\xB8\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"FF byte", "\xFF", false},
        {"stray continuation", "a\x80", false},
        {"continuation after a complete sequence", "\xC3\xA9\xA9", false},
        {"truncated two-byte at end", "abc\xC3", false},
        {"truncated four-byte at end", "\xF0\x9F\x98", false},
        {"truncated sequence followed by ASCII", "\xE2\x82x", false},
        {"truncated at the end of an ASCII block", "abcdefgh\xE2\x82", false},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.what;
    }
}

}  // namespace
}  // namespace kiv::text
