/*
 * Checks how a command line, held as a vector of strings with the program path first, is searched
 * for flags, decoded and blanked. Plain lookup answers with an optional, while the decoders throw
 * a HelperFailure whose message names the flag and says whether it is missing or invalid. The
 * failure cases go through one helper that turns that exception into text, so tables of inputs can
 * be compared with exact messages. The last test works on writable argument memory instead, in the
 * shape main receives it.
 */
#include "KivMacHelper/cli/flags.h"

#include <gtest/gtest.h>

#include "KivMacHelper/report/helper_failure.h"

namespace kiv::cli {
namespace {

using report::HelperFailure;

// Gives an empty string when the call throws nothing, so a decoder that accepts bad input fails
// the comparison with the expected message. Other exception types are not caught here and reach
// GoogleTest.
std::string failureOf(auto&& call) {
    try {
        call();
    } catch (const HelperFailure& failure) {
        return failure.message();
    }
    return "";
}

TEST(FlagValue, FirstOccurrenceWinsAndALastFlagHasNoValue) {
    const Arguments arguments = {"prog", "cmd", "--a", "one", "--a", "two", "--b"};
    EXPECT_EQ(flagValue(arguments, "--a"), "one");
    // A flag with nothing after it answers just as an absent one does, which is why the decoders
    // below call both "missing".
    EXPECT_EQ(flagValue(arguments, "--b"), std::nullopt);
    EXPECT_EQ(flagValue(arguments, "--c"), std::nullopt);
    // The next argument is taken as it stands, even when it looks like a flag itself.
    EXPECT_EQ(flagValue({"prog", "cmd", "--a", "--b"}, "--a"), "--b");
    // The program path and the sub-command are scanned too.
    EXPECT_EQ(flagValue({"--a", "cmd"}, "--a"), "cmd");
    EXPECT_EQ(flagValue({"prog", "--A", "x"}, "--a"), std::nullopt);
    // Whole arguments are compared, so the longer plural spelling below does not count as the
    // flag.
    EXPECT_TRUE(hasFlag({"prog", "cmd", "x", "--no-destructive-fallback", "y"},
                        "--no-destructive-fallback"));
    EXPECT_FALSE(
        hasFlag({"prog", "cmd", "--no-destructive-fallbacks"}, "--no-destructive-fallback"));
}

struct TextCase {
    Arguments arguments;
    std::string expected;  // the text, or the failure message
    bool fails;
};

TEST(DecodeTextArgument, StrictBase64OfUtf8) {
    // An empty value decodes to empty text, unlike an absent one. "AA==" is a single NUL byte, so
    // its expected string needs an explicit length. The last three rows are well-formed base64
    // whose bytes (FF, C0 AF, ED A0 80) are not valid UTF-8.
    const std::vector<TextCase> cases = {
        {{"p", "c", "--text-base64", "aGVsbG8="}, "hello", false},
        {{"p", "c", "--text-base64", ""}, "", false},
        {{"p", "c", "--text-base64", "w6k="}, "\xc3\xa9", false},
        {{"p", "c", "--text-base64", "YQ==", "--text-base64", "Yg=="}, "a", false},
        {{"p", "c", "--text-base64", "AA=="}, std::string(1, '\0'), false},
        {{"p", "c"}, "missing --text-base64", true},
        {{"p", "c", "--text-base64"}, "missing --text-base64", true},
        {{"p", "c", "--text-base64", "aGVsbG8=\n"}, "invalid --text-base64", true},
        {{"p", "c", "--text-base64", "aGVs bG8="}, "invalid --text-base64", true},
        {{"p", "c", "--text-base64", "aGVsbG8"}, "invalid --text-base64", true},
        {{"p", "c", "--text-base64", "/w=="}, "invalid --text-base64", true},  // 0xFF
        {{"p", "c", "--text-base64", "wK8="}, "invalid --text-base64", true},  // overlong
        {{"p", "c", "--text-base64", "7aCA"}, "invalid --text-base64", true},  // surrogate
    };
    for (const auto& c : cases) {
        if (c.fails) {
            EXPECT_EQ(failureOf([&] { decodeTextArgument(c.arguments); }), c.expected)
                << c.arguments.back();
        } else {
            EXPECT_EQ(decodeTextArgument(c.arguments), c.expected) << c.arguments.back();
        }
    }
    // The failure names the flag that was passed in, not the default one; "*" is outside the
    // base64 alphabet.
    EXPECT_EQ(failureOf([] {
                  decodeTextArgument({"p", "c", "--next-text-base64", "*"}, "--next-text-base64");
              }),
              "invalid --next-text-base64");
}

TEST(DecodeDoubleArgument, WholeValueMustBeAFiniteNumber) {
    // Too small a number is accepted as 0 (1e-400), whereas one too large (1e400) is rejected
    // below.
    const std::vector<std::pair<std::string, double>> valid = {
        {"1e2", 100}, {"-0.5", -0.5}, {"640.25", 640.25}, {"+3", 3},
        {"0x10", 16}, {"1e-400", 0},  {".5", 0.5}};
    for (const auto& [value, expected] : valid) {
        EXPECT_EQ(decodeDoubleArgument({"p", "click-point", "--x", value}, "--x"), expected)
            << value;
    }
    // Not finite counts as invalid: such a point could neither be posted sensibly nor reported.
    const std::vector<std::string> invalid = {"",     " 1",    "\t1", "1 ",
                                              "12px", "abc",   "inf", "-infinity",
                                              "nan",  "1e400", "--5", std::string("1\0", 2)};
    // The last entry is two bytes long, "1" and a NUL: a parser that stops at the NUL would
    // wrongly accept it as 1.
    for (const auto& value : invalid) {
        EXPECT_EQ(failureOf([&] {
                      decodeDoubleArgument({"p", "c", "--x", value}, "--x");
                  }),
                  "invalid --x")
            << value;
    }
    EXPECT_EQ(failureOf([] { decodeDoubleArgument({"p", "c", "--y"}, "--y"); }), "missing --y");
}

// The argument memory keeps every argument's place and length; only the texts' bytes go.
TEST(BlankTextValues, EveryTextFlagsValueBecomesNulsAndNothingElseChanges) {
    struct Case {
        Arguments before;
        Arguments after;
    };
    const std::string dGVzdA = "dGVzdA==";
    // In the fourth row the second flag's 13 characters are blanked as the first one's value, yet
    // "dHdv" after it must go too. Code that wiped each value before looking at it as a flag would
    // leave that text behind.
    const std::vector<Case> cases = {
        {{"prog", "paste-text", "--text-base64", dGVzdA},
         {"prog", "paste-text", "--text-base64", std::string(8, '\0')}},
        {{"prog", "apply-paste-diff", "--previous-text-base64", "b25l", "--next-text-base64", "dHdv",
          "--require-frontmost-app", "Notes"},
         {"prog", "apply-paste-diff", "--previous-text-base64", std::string(4, '\0'),
          "--next-text-base64", std::string(4, '\0'), "--require-frontmost-app", "Notes"}},
        // Every occurrence, and a flag standing as another's value, which blanks its own value too.
        {{"prog", "type-text", "--text-base64", "b25l", "--text-base64", "dHdv"},
         {"prog", "type-text", "--text-base64", std::string(4, '\0'), "--text-base64",
          std::string(4, '\0')}},
        {{"prog", "type-text", "--text-base64", "--text-base64", "dHdv"},
         {"prog", "type-text", "--text-base64", std::string(13, '\0'), std::string(4, '\0')}},
        {{"prog", "click-point", "--x", "1", "--text-base64"},
         {"prog", "click-point", "--x", "1", "--text-base64"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> memory = c.before;
        std::vector<char*> argv;
        // The reference matters: the pointers must lead into the strings of memory itself, which
        // must not be resized while argv is in use.
        for (std::string& argument : memory) {
            argv.push_back(argument.data());
        }
        blankTextValues(argv);
        // Comparing std::string values checks every byte and the length, where a C string
        // comparison would stop at the first NUL.
        EXPECT_EQ(memory, c.after) << c.before[1];
    }
}

}  // namespace
}  // namespace kiv::cli
