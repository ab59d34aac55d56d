/*
 * Fixes the exact bytes of the JSON records and the way an Answer puts them on the console. The
 * first half feeds sample records to encodeJSON and compares whole strings, then checks that
 * written doubles parse back to the same value. The second half passes encodeJSON to an Answer
 * together with a console that records each write. That makes the number of writes, the choice of
 * stream and the one-record limit visible to the tests.
 */
#include "KivMacHelper/cli/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "KivMacHelper/report/answer.h"
#include "KivMacHelper/report/helper_failure.h"

namespace kiv::cli {
namespace {

using namespace report;  // the records, the answer, the failure

// The name becomes the suffix of the generated test, so it must be unique and made of characters
// GoogleTest allows there, such as letters and digits. The expected text is a C string and would
// end at a raw NUL; the row that needs one expects it in escaped form.
struct EncodingCase {
    const char* name;
    report::Record payload;
    const char* expected;
};

class JsonEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(JsonEncoding, WritesTheRecordByteForByte) {
    EXPECT_EQ(encodeJSON(GetParam().payload), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, JsonEncoding,
    ::testing::Values(
        EncodingCase{"PermissionNested", PermissionPayload{true, {"Notes", "com.example.notes"}},
                     "{\n"
                     "  \"accessibilityTrusted\" : true,\n"
                     "  \"frontmostApp\" : {\n"
                     "    \"bundleIdentifier\" : \"com.example.notes\",\n"
                     "    \"name\" : \"Notes\"\n"
                     "  }\n"
                     "}"},
        EncodingCase{"FrontmostAppWithoutFields", FrontmostAppPayload{}, "{\n}"},
        EncodingCase{"KeyEventWithoutWait", KeyEventPayload{true, "key-event-paste", 0, 3, {}},
                     "{\n"
                     "  \"deletedCount\" : 0,\n"
                     "  \"inserted\" : true,\n"
                     "  \"insertedCount\" : 3,\n"
                     "  \"mode\" : \"key-event-paste\"\n"
                     "}"},
        EncodingCase{"KeyEventWithWait", KeyEventPayload{true, "m", -1, 2, 410},
                     "{\n"
                     "  \"deletedCount\" : -1,\n"
                     "  \"inserted\" : true,\n"
                     "  \"insertedCount\" : 2,\n"
                     "  \"mode\" : \"m\",\n"
                     "  \"modifierWaitMs\" : 410\n"
                     "}"},
        EncodingCase{"InsertRangeLengthBeforeStart", InsertPayload{true, "ax", 5, 2},
                     "{\n"
                     "  \"inserted\" : true,\n"
                     "  \"mode\" : \"ax\",\n"
                     "  \"selectedRangeLength\" : 2,\n"
                     "  \"selectedRangeStart\" : 5\n"
                     "}"},
        EncodingCase{"EmptyReasonIsWritten", FocusSkippedPayload{false, ""},
                     "{\n  \"inserted\" : false,\n  \"reason\" : \"\"\n}"},
        EncodingCase{"SlashEscapedAndUnicodeRaw",
                     ActivationPayload{false, "app-not-found", {"AC/DC Café 東京", std::nullopt}},
                     "{\n"
                     "  \"activated\" : false,\n"
                     "  \"frontmostApp\" : {\n"
                     "    \"name\" : \"AC\\/DC Café 東京\"\n"
                     "  },\n"
                     "  \"mode\" : \"app-not-found\"\n"
                     "}"},
        EncodingCase{"ControlCharactersEscaped",
                     FocusSkippedPayload{false, std::string("q\"b\\n\n\t\r\b\f\x01\x1f\x7f", 14)},
                     "{\n  \"inserted\" : false,\n"
                     "  \"reason\" : \"q\\\"b\\\\n\\n\\t\\r\\b\\f\\u0001\\u001f\x7f\\u0000\"\n}"},
        EncodingCase{"FloatsShortestWithoutTrailingZero",
                     PointClickPayload{true, "focus-click", 640, 400.25},
                     "{\n"
                     "  \"clicked\" : true,\n"
                     "  \"mode\" : \"focus-click\",\n"
                     "  \"x\" : 640,\n"
                     "  \"y\" : 400.25\n"
                     "}"},
        EncodingCase{
            "FocusPointKeyOrder",
            FocusPointPayload{102, 209, true, true, "focused", "Notes", "com.example.notes", true,
                              "caret", "selected-text-range-bounds"},
            "{\n"
            "  \"anchorKind\" : \"caret\",\n"
            "  \"appName\" : \"Notes\",\n"
            "  \"bundleIdentifier\" : \"com.example.notes\",\n"
            "  \"focusPointReliable\" : true,\n"
            "  \"hasTextFocus\" : true,\n"
            "  \"reason\" : \"selected-text-range-bounds\",\n"
            "  \"reliable\" : true,\n"
            "  \"textFocusState\" : \"focused\",\n"
            "  \"x\" : 102,\n"
            "  \"y\" : 209\n"
            "}"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(JsonFloats, ReadBackAsTheSameDouble) {
    // The values include the smallest subnormal, the largest double and fractions with no exact
    // binary form, where too few digits would read back as a neighbour. Since -0.0 == 0.0, the
    // comparison does not check the sign of zero.
    const std::vector<double> values = {
        0.1,  -0.5,         1.0 / 3.0, 1e21, 1e-7, 5e-324, std::numeric_limits<double>::max(),
        -0.0, 123456789.125};
    for (const double value : values) {
        const std::string encoded = encodeJSON(PointClickPayload{true, "", value, 0});
        // The searched text "x" : with its quotes and trailing space is 6 characters long, so
        // adding 6 lands on the first digit or sign. The y field follows x, so the number ends at
        // the next comma and line feed.
        const auto start = encoded.find("\"x\" : ") + 6;
        const std::string number = encoded.substr(start, encoded.find(",\n", start) - start);
        EXPECT_EQ(std::strtod(number.c_str(), nullptr), value) << number;
        // Together with the next check this refuses a needless fraction, both before an exponent,
        // as in 1.0e21, and at the end, as in 640.0.
        EXPECT_EQ(number.find(".0e"), std::string::npos) << number;
        EXPECT_FALSE(number.ends_with(".0")) << number;
    }
}

// Keeps one vector element per call, so a test can tell one write of a whole line from two writes
// that add up to the same bytes. The bytes are copied into strings because a string_view does not
// keep its characters alive.
class RecordingConsole : public platform::Console {
public:
    void writeStandardOutput(std::string_view bytes) override { writes.emplace_back(bytes); }
    void writeStandardError(std::string_view bytes) override { errors.emplace_back(bytes); }
    std::vector<std::string> writes;
    std::vector<std::string> errors;
};

TEST(Answer, WritesTheObjectThenOneLineFeedInTwoWritesAndOnlyOnce) {
    RecordingConsole console;
    Answer answer(console, encodeJSON);
    answer.send(AccessRequestPayload{true});
    // ASSERT stops the test here if the count is wrong; otherwise the indexing below could read
    // past the end of the vector.
    ASSERT_EQ(console.writes.size(), 2u);
    EXPECT_EQ(console.writes[0], "{\n  \"granted\" : true\n}");
    EXPECT_EQ(console.writes[1], "\n");
    EXPECT_TRUE(answer.recordSent());
    // The second record is refused with an exception, and the unchanged count of 2 shows that
    // nothing of it reached the console.
    EXPECT_THROW(answer.send(AccessRequestPayload{false}), HelperFailure);
    EXPECT_EQ(console.writes.size(), 2u);
}

TEST(Answer, DiagnosticsAndEventLinesAreWholeLinesInOneWrite) {
    RecordingConsole console;
    Answer answer(console, encodeJSON);
    answer.diagnostic("keynav", "enter prevNSLen=3");
    answer.eventLine("ANY_KEY");
    // Diagnostics go to standard error with their tag in brackets, event lines to standard output
    // without decoration. Neither counts as the record, so recordSent stays false afterwards.
    EXPECT_EQ(console.errors, std::vector<std::string>{"[keynav] enter prevNSLen=3\n"});
    EXPECT_EQ(console.writes, std::vector<std::string>{"ANY_KEY\n"});
    EXPECT_FALSE(answer.recordSent());
}

TEST(Answer, NonFiniteFloatFailsBeforeAnythingIsWritten) {
    for (const double bad :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        RecordingConsole console;
        FocusPointPayload point;
        // Only y is replaced, so one bad coordinate is enough to refuse the whole record.
        point.y = bad;
        Answer answer(console, encodeJSON);
        EXPECT_THROW(answer.send(point), HelperFailure);
        // Encoding has to finish before the first write; otherwise a reader could receive part of
        // a record. The failed attempt also leaves recordSent false.
        EXPECT_TRUE(console.writes.empty());
        EXPECT_FALSE(answer.recordSent());
    }
}

}  // namespace
}  // namespace kiv::cli
