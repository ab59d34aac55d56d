// Input as hosts and their users really send it, through the whole entry point: megabyte texts,
// bytes that are not UTF-8, control characters and line breaks, characters thousands of code
// points long, and flags given twice, in another order or among stray arguments. Each gets its
// defined answer and the field ends exactly as it should: nothing lost, nothing added.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/text/utf16.h"
#include "tests/support/run_helper.h"

namespace kiv {
namespace {

using platform::Range;
using platform::sim::Desktop;
using testing::base64;
using testing::runHelper;
using Arguments = std::vector<std::string>;

// A field holding `value` with the caret at its end, where the host's earlier insertion left it.
Desktop fieldHolding(const std::string& value) {
    Desktop desktop;
    desktop.focus->value = value;
    desktop.focus->selection = Range{text::utf16Length(value), 0};
    return desktop;
}

std::string insertRecord(std::int64_t start, std::int64_t length) {
    const std::string head = "{\n  \"inserted\" : true,\n  \"mode\" : \"direct-insert\",\n";
    return head + "  \"selectedRangeLength\" : " + std::to_string(length) +
           ",\n  \"selectedRangeStart\" : " + std::to_string(start) + "\n}\n";
}

// Paste records carry the modifier wait, which is 0 on a desktop where no key is held.
std::string keyEventRecord(const std::string& mode, std::int64_t deleted, std::int64_t inserted) {
    const bool pasted = mode == "key-event-paste-text" || mode == "key-event-paste-diff";
    return "{\n  \"deletedCount\" : " + std::to_string(deleted) +
           ",\n  \"inserted\" : true,\n  \"insertedCount\" : " + std::to_string(inserted) +
           ",\n  \"mode\" : \"" + mode + "\"" + (pasted ? ",\n  \"modifierWaitMs\" : 0" : "") +
           "\n}\n";
}

std::string repeated(const std::string& unit, std::size_t count) {
    std::string text;
    text.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

const std::string kThumbsUp = "\xf0\x9f\x91\x8d";
const std::string kAcute = "\xcc\x81";  // U+0301 COMBINING ACUTE ACCENT
const std::string kFlagFrance = "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7";
const std::string kFlagGermany = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";

// 20 bytes, 16 characters, 17 UTF-16 units (the thumbs up takes two).
const std::string kLine = "Hello, w\xc3\xb6rld! " + kThumbsUp + "\n";
constexpr std::int64_t kLineCharacters = 16;
constexpr std::size_t kMegabyteLines = (1u << 20) / 20 + 1;

struct Expectation {
    std::string name;
    Desktop desktop;
    Arguments arguments;
    std::string field;
    std::string record;
};

void expectOutcome(const Expectation& c) {
    Desktop desktop = c.desktop;
    const auto run = runHelper(desktop, c.arguments);
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.standardError.find("error: "), std::string::npos) << c.name;
    EXPECT_EQ(run.standardOutput, c.record) << c.name;
    // Compared by hand so that a failure does not print a megabyte.
    const std::string& field = desktop.focus->value.value();
    EXPECT_TRUE(field == c.field) << c.name << ": the field holds " << field.size()
                                  << " bytes, expected " << c.field.size();
}

// Every strategy that puts text in as a whole (accessibility, pasting) or changes a few
// characters of it (the corrections) takes a megabyte. Typing one is left out: the simulated field
// re-measures its whole value for every key event, so a typed megabyte would take hours here; the
// typed texts below are kept to a few kilobytes.
TEST(LongTexts, AMegabyteArrivesWholeAndCorrectionsOfItLandExactly) {
    const std::string big = repeated(kLine, kMegabyteLines);
    const auto characters = static_cast<std::int64_t>(kMegabyteLines) * kLineCharacters;
    // The last line feed becomes "!"; in the middle, one "ö" becomes "o".
    const std::string endEdited = big.substr(0, big.size() - 1) + "!";
    std::string middleEdited = big;
    middleEdited.replace(kMegabyteLines / 2 * kLine.size() + 8, 2, "o");
    const std::string typed = repeated(kLine, 100);
    const std::string bigBase64 = base64(big);

    const std::vector<Expectation> cases = {
        {"insert-text",
         fieldHolding(""),
         {"insert-text", "--text-base64", bigBase64},
         big,
         insertRecord(0, 0)},
        {"paste-text",
         fieldHolding(""),
         {"paste-text", "--text-base64", bigBase64},
         big,
         keyEventRecord("key-event-paste-text", 0, characters)},
        {"apply-paste-diff from nothing",
         fieldHolding(""),
         {"apply-paste-diff", "--previous-text-base64", "", "--next-text-base64", bigBase64},
         big,
         keyEventRecord("key-event-paste-diff", 0, characters)},
        {"apply-text-diff at the end",
         fieldHolding(big),
         {"apply-text-diff", "--previous-text-base64", bigBase64, "--next-text-base64",
          base64(endEdited)},
         endEdited,
         keyEventRecord("key-event-diff", 1, 1)},
        {"apply-text-multi-patch in the middle",
         fieldHolding(big),
         {"apply-text-multi-patch", "--previous-text-base64", bigBase64, "--next-text-base64",
          base64(middleEdited)},
         middleEdited,
         keyEventRecord("key-event-multi-patch-ax", 1, 1)},
        {"type-text",
         fieldHolding("> "),
         {"type-text", "--text-base64", base64(typed)},
         "> " + typed,
         keyEventRecord("key-event-type", 0, 100 * kLineCharacters)},
        {"apply-text-diff from nothing",
         fieldHolding(""),
         {"apply-text-diff", "--previous-text-base64", "", "--next-text-base64", base64(typed)},
         typed,
         keyEventRecord("key-event-diff", 0, 100 * kLineCharacters)},
        {"apply-text-multi-patch from nothing",
         fieldHolding(""),
         {"apply-text-multi-patch", "--previous-text-base64", "", "--next-text-base64",
          base64(typed)},
         typed,
         keyEventRecord("key-event-multi-patch-ax", 0, 100 * kLineCharacters)},
    };
    for (const auto& c : cases) {
        expectOutcome(c);
    }
}

// Every malformed UTF-8 form, carried in valid base64, in every text flag: the run fails before
// anything is touched, naming the flag; with both diff texts bad, the previous one is named.
TEST(InvalidUtf8, EveryMalformedFormIsRefusedNamingItsFlag) {
    const std::vector<std::string> malformed = {
        "\xc0\xaf",                  // "/" in two bytes (overlong)
        "\xc0\x80",                  // NUL in two bytes (overlong)
        "\xe0\x80\xaf",              // "/" in three bytes
        "\xf0\x80\x80\xaf",          // "/" in four bytes
        "\xed\xa0\x80",              // lone high surrogate U+D800
        "\xed\xbf\xbf",              // lone low surrogate U+DFFF
        "\xed\xa0\xbd\xed\xb1\x8d",  // a surrogate pair encoded one half at a time
        "ok\xc3",                    // truncated two-byte sequence at the end
        "\xe2\x82 euro",             // truncated three-byte sequence before ASCII
        "\xf0\x9f\x91",              // truncated four-byte sequence
        "\x80",                      // continuation byte alone
        "\xff",                      // never in UTF-8
        "\xfe",                      // never in UTF-8
        "\xf4\x90\x80\x80",          // U+110000, above the last code point
        "\xf5\x80\x80\x80",          // lead byte of nothing
        "\xf8\x88\x80\x80\x80",      // five-byte form
        "valid first \xe9 then Latin-1",
    };
    const std::string good = base64("hello");
    for (const auto& bytes : malformed) {
        const std::string bad = base64(bytes);
        const std::vector<std::pair<Arguments, std::string>> cases = {
            {{"insert-text", "--text-base64", bad}, "invalid --text-base64"},
            {{"paste-text", "--text-base64", bad}, "invalid --text-base64"},
            {{"type-text", "--text-base64", bad}, "invalid --text-base64"},
            {{"apply-text-diff", "--previous-text-base64", bad, "--next-text-base64", good},
             "invalid --previous-text-base64"},
            {{"apply-paste-diff", "--previous-text-base64", good, "--next-text-base64", bad},
             "invalid --next-text-base64"},
            {{"apply-text-multi-patch", "--next-text-base64", bad, "--previous-text-base64", bad},
             "invalid --previous-text-base64"},
            {{"apply-text-multi-patch", "--previous-text-base64", good, "--next-text-base64", bad,
              "--no-destructive-fallback"},
             "invalid --next-text-base64"},
        };
        for (const auto& [arguments, message] : cases) {
            Desktop desktop = fieldHolding("hello");
            const Desktop before = desktop;
            const auto run = runHelper(desktop, arguments);
            EXPECT_EQ(run.status, 1) << arguments[0] << " " << bad;
            EXPECT_EQ(run.standardOutput, "") << arguments[0] << " " << bad;
            EXPECT_EQ(run.standardError, "error: " + message + "\n") << arguments[0] << " " << bad;
            EXPECT_EQ(run.timeline.size(), 1u) << arguments[0] << " " << bad;
            EXPECT_EQ(desktop, before) << arguments[0] << " " << bad;
        }
    }
}

// A character that no way into a field carries is refused before anything is touched, with the
// error the command answers for a text that did not arrive: U+0000 by every command that puts text
// in, the other controls by those that type. The field keeps its text and the timeline holds only
// the error line.
TEST(UncarriedCharacters, AreRefusedBeforeAnythingIsTouched) {
    const std::string nul(1, '\0');
    const std::string previous = "one two";
    const auto correction = [&](const std::string& command, const std::string& next) {
        return Arguments{command, "--previous-text-base64", base64(previous), "--next-text-base64",
                         base64(next)};
    };
    const auto text = [](const std::string& command, const std::string& t) {
        return Arguments{command, "--text-base64", base64(t)};
    };
    struct Case {
        Arguments arguments;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {text("insert-text", "a" + nul + "b"), "set_value_failed"},
        {text("insert-text", nul), "set_value_failed"},
        {text("paste-text", "a" + nul), "text_verification_failed"},
        {text("type-text", "ab" + nul + "cd"), "keyboard_event_unavailable"},
        {text("type-text", "ok \x01"), "keyboard_event_unavailable"},
        {text("type-text", "escape \x1b[2J"), "keyboard_event_unavailable"},
        {text("type-text", "delete \x7f"), "keyboard_event_unavailable"},
        {text("type-text", "next line \xc2\x85"), "keyboard_event_unavailable"},
        {correction("apply-text-diff", "one " + nul + "two"), "keyboard_event_unavailable"},
        {correction("apply-text-diff", "one tw\x08"), "keyboard_event_unavailable"},
        {correction("apply-paste-diff", "one tw" + nul), "text_verification_failed"},
        {correction("apply-text-multi-patch", "one" + nul + "two"), "text_verification_failed"},
        {correction("apply-text-multi-patch", "ONE two" + nul), "text_verification_failed"},
        {{"apply-text-multi-patch", "--previous-text-base64", base64(previous),
          "--next-text-base64", base64(nul + previous), "--no-destructive-fallback"},
         "text_verification_failed"},
    };
    for (const auto& c : cases) {
        const std::string shown = c.arguments[0] + " " + c.arguments.back();
        Desktop desktop = fieldHolding(previous);
        const Desktop before = desktop;
        const auto run = runHelper(desktop, c.arguments);
        EXPECT_EQ(run.status, 1) << shown;
        EXPECT_EQ(run.standardOutput, "") << shown;
        EXPECT_TRUE(run.standardError.ends_with("error: " + c.reason + "\n"))
            << shown << ": " << run.standardError;
        EXPECT_EQ(run.timeline.size(), 1u) << shown;
        EXPECT_EQ(desktop, before) << shown;
    }
}

// The same controls arrive by every way that does not type them, and a correction that would type
// one pastes it instead. A NUL the field already holds is no obstacle: nothing carries it in.
TEST(UncarriedCharacters, ControlsArriveWrittenOrPastedAndANulAlreadyThereStays) {
    const std::string controls =
        "a\x01"
        "b\x1b\x7f\xc2\x85";
    const std::string held = std::string("x\0y", 3);
    const std::vector<Expectation> cases = {
        {"insert-text",
         fieldHolding("> "),
         {"insert-text", "--text-base64", base64(controls)},
         "> " + controls,
         insertRecord(2, 0)},
        {"paste-text",
         fieldHolding("> "),
         {"paste-text", "--text-base64", base64(controls)},
         "> " + controls,
         keyEventRecord("key-event-paste-text", 0, 6)},
        {"apply-paste-diff",
         fieldHolding("x y"),
         {"apply-paste-diff", "--previous-text-base64", base64("x y"), "--next-text-base64",
          base64("x\x1b y")},
         "x\x1b y",
         keyEventRecord("key-event-paste-diff", 2, 3)},
        {"apply-text-multi-patch",
         fieldHolding("x y"),
         {"apply-text-multi-patch", "--previous-text-base64", base64("x y"), "--next-text-base64",
          base64("x\x1b y")},
         "x\x1b y",
         keyEventRecord("key-event-multi-patch-ax", 0, 1)},
        {"apply-text-diff after a NUL",
         fieldHolding(held),
         {"apply-text-diff", "--previous-text-base64", base64(held), "--next-text-base64",
          base64(held + "z")},
         held + "z",
         keyEventRecord("key-event-diff", 0, 1)},
    };
    for (const auto& c : cases) {
        expectOutcome(c);
    }
}

// Texts the character rules treat specially, with their counts worked out by hand.
struct SpecialText {
    std::string name;
    std::string text;
    std::int64_t characters;
    std::int64_t utf16Units;
    bool typed = true;  // whether keys type it: no key types a control but tabs and line breaks
};

std::vector<SpecialText> specialTexts() {
    return {
        {"controls",
         "a\x01"
         "b\t\x1b\x7f\xc2\x85"
         "c",
         8, 8, false},
        {"CR LF is one character", "one\r\ntwo", 7, 8},
        {"lone CR and LF, LF CR", "a\rb\nc\n\rd", 8, 8},
        {"line and paragraph separators",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         4, 4},
        {"a letter with 1000 combining marks", "e" + repeated(kAcute, 1000), 1, 1001},
        {"500 regional indicators", repeated(kFlagFrance, 250), 250, 1000},
        {"a joined family",
         "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", 1, 8},
        {"combining marks with no letter", kAcute + kAcute + "x", 2, 3},
    };
}

TEST(SpecialTexts, InsertedTypedAndPastedWholeWithCharactersCounted) {
    const std::string before = "ab";
    for (const auto& s : specialTexts()) {
        const Arguments text = {"--text-base64", base64(s.text)};
        std::vector<Expectation> cases = {
            {"insert-text " + s.name,
             fieldHolding(before),
             {"insert-text", text[0], text[1]},
             before + s.text,
             insertRecord(2, 0)},
            {"paste-text " + s.name,
             fieldHolding(before),
             {"paste-text", text[0], text[1]},
             before + s.text,
             keyEventRecord("key-event-paste-text", 0, s.characters)},
        };
        if (s.typed) {
            cases.push_back({"type-text " + s.name,
                             fieldHolding(before),
                             {"type-text", text[0], text[1]},
                             before + s.text,
                             keyEventRecord("key-event-type", 0, s.characters)});
        }
        for (const auto& c : cases) {
            expectOutcome(c);
        }
        // The caret lands behind the text, counted in UTF-16 units.
        Desktop desktop = fieldHolding(before);
        runHelper(desktop, {"insert-text", text[0], text[1]});
        EXPECT_EQ(desktop.focus->selection, (Range{2 + s.utf16Units, 0})) << s.name;
    }
}

struct Correction {
    std::string name;
    std::string previous;
    std::string next;
    std::int64_t endDeleted;  // the single-span diffs: characters after the common beginning
    std::int64_t endInserted;
    std::int64_t spanDeleted;  // the multi-patch command: characters of the changed spans
    std::int64_t spanInserted;
};

TEST(SpecialTexts, CorrectionsChangeWholeCharactersAndLandExactly) {
    const std::string accented = "e" + repeated(kAcute, 1000);
    const std::vector<Correction> corrections = {
        {"CR LF to LF", "one\r\ntwo", "one\ntwo", 4, 4, 1, 1},
        {"after a NUL", std::string("a\0b", 3), std::string("a\0c", 3), 1, 1, 1, 1},
        {"a tab in the middle", "x\t y", "x\ty", 2, 1, 1, 0},
        {"one mark fewer on a long character", "x" + accented + "y",
         "x" + accented.substr(0, accented.size() - 2) + "y", 2, 2, 1, 1},
        {"the last of 250 flags", repeated(kFlagFrance, 250),
         repeated(kFlagFrance, 249) + kFlagGermany, 1, 1, 1, 1},
        {"a flag among 250", repeated(kFlagFrance, 250),
         repeated(kFlagFrance, 100) + kFlagGermany + repeated(kFlagFrance, 149), 150, 150, 1, 1},
    };
    for (const auto& c : corrections) {
        const auto texts = [&](const std::string& command) {
            return Arguments{command, "--previous-text-base64", base64(c.previous),
                             "--next-text-base64", base64(c.next)};
        };
        const std::vector<Expectation> cases = {
            {"apply-text-diff " + c.name, fieldHolding(c.previous), texts("apply-text-diff"),
             c.next, keyEventRecord("key-event-diff", c.endDeleted, c.endInserted)},
            {"apply-paste-diff " + c.name, fieldHolding(c.previous), texts("apply-paste-diff"),
             c.next, keyEventRecord("key-event-paste-diff", c.endDeleted, c.endInserted)},
            {"apply-text-multi-patch " + c.name, fieldHolding(c.previous),
             texts("apply-text-multi-patch"), c.next,
             keyEventRecord("key-event-multi-patch-ax", c.spanDeleted, c.spanInserted)},
        };
        for (const auto& e : cases) {
            expectOutcome(e);
        }
    }
}

// A flag's value is whatever follows its first occurrence; everything the command does not read
// is ignored, wherever it stands.
TEST(Arguments, RepeatedReorderedAndStrayArgumentsGetTheirDefinedAnswer) {
    const std::string one = base64("one");
    const std::string two = base64("two");
    const std::string skipped = "{\n  \"inserted\" : false,\n  \"reason\" : \"focus-lost\"\n}\n";
    struct Case {
        Arguments arguments;
        std::string field;  // after the run; the field starts holding "ab"
        std::string output;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"insert-text", "--text-base64", one, "--text-base64", two},
         "abone",
         insertRecord(2, 0),
         ""},
        {{"insert-text", "--require-frontmost-app", "Notes", "--text-base64", one},
         "abone",
         insertRecord(2, 0),
         ""},
        {{"insert-text", "stray", "--unknown", two, "--text-base64", one, "extra", "--text-base64"},
         "abone",
         insertRecord(2, 0),
         ""},
        {{"insert-text", "--text-base64", one, "insert-text", "--text-base64", two},
         "abone",
         insertRecord(2, 0),
         ""},
        // The requirement given twice: the first name counts.
        {{"type-text", "--require-frontmost-app", "Mail", "--text-base64", one,
          "--require-frontmost-app", "Notes"},
         "ab",
         skipped,
         ""},
        {{"type-text", "--text-base64", one, "--require-frontmost-app"},
         "abone",
         keyEventRecord("key-event-type", 0, 3),
         ""},
        // A flag standing where a value belongs is taken as that value.
        {{"type-text", "--require-frontmost-app", "--text-base64", "--text-base64", one},
         "ab",
         "",
         "invalid --text-base64"},
        {{"paste-text", "--text-base64", "--require-frontmost-app", "Mail"},
         "ab",
         "",
         "invalid --text-base64"},
        {{"apply-text-diff", "--next-text-base64", two, "--previous-text-base64", base64("ab")},
         "two",
         keyEventRecord("key-event-diff", 2, 3),
         ""},
        {{"apply-paste-diff", "--previous-text-base64", base64("ab"), "--previous-text-base64",
          base64("zz"), "--next-text-base64", base64("ac"), "--next-text-base64", two},
         "ac",
         keyEventRecord("key-event-paste-diff", 1, 1),
         ""},
        {{"apply-text-multi-patch", "--no-destructive-fallback", "--next-text-base64",
          base64("abc"), "stray", "--previous-text-base64", base64("ab")},
         "abc",
         keyEventRecord("key-event-multi-patch-ax", 0, 1),
         ""},
        {{"apply-text-multi-patch", "--previous-text-base64", "--no-destructive-fallback",
          "--next-text-base64", one},
         "ab",
         "",
         "invalid --previous-text-base64"},
    };
    for (const auto& c : cases) {
        Desktop desktop = fieldHolding("ab");
        const auto run = runHelper(desktop, c.arguments);
        const std::string shown = c.arguments[0] + " " + c.arguments[1];
        EXPECT_EQ(run.status, c.error.empty() ? 0 : 1) << shown;
        EXPECT_EQ(run.standardOutput, c.output) << shown;
        if (c.error.empty()) {
            EXPECT_EQ(run.standardError.find("error: "), std::string::npos) << shown;
        } else {
            EXPECT_EQ(run.standardError, "error: " + c.error + "\n") << shown;
        }
        EXPECT_EQ(desktop.focus->value, c.field) << shown;
    }

    // Number and name flags follow the same rule.
    Desktop desktop;
    auto run = runHelper(desktop, {"click-point", "--y", "2", "--x", "1", "--x", "5", "7"});
    EXPECT_EQ(run.standardOutput,
              "{\n  \"clicked\" : true,\n  \"mode\" : \"focus-click\",\n  \"x\" : 1,\n"
              "  \"y\" : 2\n}\n");
    run = runHelper(desktop, {"activate-app", "--app-name", "--app-name", "Notes"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.standardOutput.find("\"mode\" : \"app-not-found\""), std::string::npos);
}

}  // namespace
}  // namespace kiv
