// Unicode's own conformance files, read from where Debian's unicode-data package installs them
// (the paths come from the build). A missing file fails: these are the tests that tell us whether
// the Unicode library and our use of it are right.

#include "KivMacHelper/text/characters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kiv::text {
namespace {

// Encodes here rather than with the code under test, so that a fault there cannot hide itself.
std::string utf8Of(std::uint32_t codePoint) {
    std::string out;
    // The limits are the largest values that fit 7, 11 and 16 payload bits, plus one; testing them
    // in rising order picks the shortest encoding.
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        // For U+0323 the upper bits are 0xC and the lower six 0x23, giving the bytes CC A3.
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // The surrogates D800 to DFFF would fall in here and come out as ill-formed UTF-8, so
        // callers must leave them out.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

// "0044 0323 0307" -> UTF-8; the code points are hexadecimal, separated by blanks.
std::string utf8OfHexSequence(const std::string& hexSequence) {
    std::istringstream in(hexSequence);
    std::string text;
    std::string hex;
    // Extraction skips runs of blanks, so padding around a field does no harm and a blank field
    // gives an empty text. A token that does not begin with a number makes stoul throw, which
    // fails the test.
    while (in >> hex) {
        text += utf8Of(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
    }
    return text;
}

// Empty fields between separators are kept, but nothing follows a final separator: "a;;b" gives
// three fields and "a;b;" gives two.
std::vector<std::string> splitAt(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, separator)) {
        fields.push_back(field);
    }
    return fields;
}

// Reads `path` line by line without comments; fails the test when the file cannot be read.
std::vector<std::pair<int, std::string>> dataLines(const char* path) {
    std::vector<std::pair<int, std::string>> lines;
    std::ifstream in(path);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    // After a failure the caller goes on with an empty list.
    EXPECT_TRUE(in.is_open()) << "cannot read " << path << " (is unicode-data installed?)";
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before any line is dropped, so the number in a failure message is the line's
        // place in the file.
        ++number;
        // Without a '#' find returns npos, and substr then keeps the whole line.
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t") != std::string::npos) {
            lines.emplace_back(number, line);
        }
    }
    EXPECT_FALSE(lines.empty()) << path << " holds no test data";
    return lines;
}

std::vector<std::string> asStrings(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

TEST(UnicodeConformance, GraphemeBreakTest) {
    // "÷ 0020 × 0308 ÷ 0020 ÷": ÷ is a boundary, × is none.
    const std::string boundary = "\xC3\xB7";
    const std::string noBoundary = "\xC3\x97";
    for (const auto& [number, line] : dataLines(KIV_GRAPHEME_BREAK_TEST)) {
        std::istringstream in(line);
        std::string text;
        std::vector<std::string> characters;
        std::string current;
        std::string token;
        while (in >> token) {
            // For the example above, the leading ÷ finds nothing collected and adds no character;
            // the later ones close "0020 0308" and "0020", so two characters are expected.
            if (token == boundary) {
                if (!current.empty()) {
                    characters.push_back(current);
                    current.clear();
                }
            } else if (token != noBoundary) {
                const std::string encoded = utf8OfHexSequence(token);
                text += encoded;
                current += encoded;
            }
        }
        // Code points after the last ÷ would be part of the text but of no expected character, so
        // the comparison below would mislead.
        ASSERT_TRUE(current.empty()) << "line " << number << " does not end with a boundary";
        EXPECT_EQ(asStrings(splitCharacters(text)), characters)
            << "line " << number << ": " << line;
        EXPECT_EQ(characterCount(text), characters.size()) << "line " << number;
    }
}

TEST(UnicodeConformance, EveryEmojiSequenceIsOneCharacter) {
    const std::set<std::string> statuses = {"fully-qualified", "minimally-qualified", "unqualified",
                                            "component"};
    for (const auto& [number, line] : dataLines(KIV_EMOJI_TEST)) {
        const std::vector<std::string> fields = splitAt(line, ';');
        ASSERT_EQ(fields.size(), 2u) << "line " << number;
        // Reading through a stream strips the blanks around the status.
        std::istringstream statusField(fields[1]);
        std::string status;
        statusField >> status;
        // An unknown status stops the test, so that a change in the file's format is noticed and
        // not silently accepted.
        ASSERT_EQ(statuses.count(status), 1u) << "line " << number << ": status " << status;
        const std::string sequence = utf8OfHexSequence(fields[0]);
        EXPECT_EQ(characterCount(sequence), 1u) << "line " << number << ": " << line;
    }
}

TEST(UnicodeConformance, NormalizationTest) {
    std::set<std::uint32_t> listedInPart1;
    bool inPart1 = false;
    for (const auto& [number, line] : dataLines(KIV_NORMALIZATION_TEST)) {
        // dataLines drops blank lines, so there is a first character to look at. Any other '@'
        // line ends part 1.
        if (line[0] == '@') {
            inPart1 = line.rfind("@Part1", 0) == 0;
            continue;
        }
        const std::vector<std::string> columns = splitAt(line, ';');
        // The fifth column is followed by a ';' too, and the blank left before the removed comment
        // may count as a sixth field; hence at least five.
        ASSERT_GE(columns.size(), 5u) << "line " << number;
        std::vector<std::string> c;
        for (int i = 0; i < 5; ++i) {
            c.push_back(utf8OfHexSequence(columns[i]));
        }
        // c3 == NFD(c1) == NFD(c2) == NFD(c3), and c5 == NFD(c4) == NFD(c5).
        for (int i : {0, 1, 2}) {
            EXPECT_EQ(canonicalForm(c[i]), c[2]) << "line " << number << " column " << i + 1;
        }
        for (int i : {3, 4}) {
            EXPECT_EQ(canonicalForm(c[i]), c[4]) << "line " << number << " column " << i + 1;
        }
        EXPECT_TRUE(canonicallyEqual(c[0], c[1])) << "line " << number;
        EXPECT_TRUE(canonicallyEqual(c[1], c[2])) << "line " << number;
        EXPECT_TRUE(canonicallyEqual(c[3], c[4])) << "line " << number;
        if (inPart1) {
            // Part 1 has a single code point in its first column, so one number stands for the
            // whole field.
            listedInPart1.insert(static_cast<std::uint32_t>(std::stoul(columns[0], nullptr, 16)));
        }
    }
    // Every code point that part 1 does not list is its own canonical form.
    ASSERT_FALSE(listedInPart1.empty());
    // This goes through all 1114112 code points apart from the 2048 surrogates, which UTF-8 cannot
    // encode, and those part 1 has covered.
    for (std::uint32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
        if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || listedInPart1.count(codePoint) != 0) {
            continue;
        }
        const std::string text = utf8Of(codePoint);
        EXPECT_EQ(canonicalForm(text), text) << std::hex << "U+" << codePoint;
    }
}

}  // namespace
}  // namespace kiv::text
