// Reading the field back after an edit: what counts as the asked-for change, and which fields are
// not checked.

#include "KivMacHelper/insert/field_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "KivMacHelper/cli/entry.h"
#include "KivMacHelper/platform/accessibility_wrapper.h"
#include "KivMacHelper/platform/ax_names.h"
#include "KivMacHelper/platform/events_wrapper.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "KivMacHelper/text/utf16.h"
#include "tests/support/run_helper.h"
#include "tests/support/timeline_text.h"

namespace kiv {
namespace {

using testing::base64;

const std::string thumbsUpMedium = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
const std::string thumbsDownMedium = "\xf0\x9f\x91\x8e\xf0\x9f\x8f\xbd";

TEST(ReadsAsReplacement, OneOccurrenceReplacedAndNothingElse) {
    struct Case {
        std::string before, after, removed, inserted;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"Note: ", "Note: hello", "", "hello", true},
        {"Note: hello", "Note: ", "hello", "", true},
        {"ab ab", "ab xy", "ab", "xy", true},  // the second occurrence
        {"ab ab", "xy ab", "ab", "xy", true},  // or the first
        {"abc", "abc", "", "", true},
        {"", "hello", "", "hello", true},
        {"caf\xc3\xa9", "cafe\xcc\x81!", "", "!", true},  // stored composed or decomposed
        {"Note: ", "Note: hllo", "", "hello", false},     // a dropped character
        {"Note: ", "Note: hello!", "", "hello", false},   // one too many
        {"Note: ", "Nothello: e", "", "hello", false},    // out of place is no insertion
        {"x" + thumbsUpMedium, "x\xf0\x9f\x91\x8d", thumbsUpMedium, "", false},  // half an emoji
        {"hello", "hello", "xyz", "", false},  // nothing to remove
        {"abc", "", "abcd", "", false},
        // An HTML editor's spaces and its empty line.
        {"hello world", "hello\xc2\xa0", "world", "", true},
        {"the fox", "\n", "the fox", "", true},
        {"\n", "a b", "", "a b", true},
        {"a",
         "a\xc2\xa0\xc2\xa0"
         "b",
         "", "  b", true},
        {"a", "a\xc2\xa0", "", "b", false},
        {"a", "a\n\n", "", "\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(insert::readsAsReplacement(c.before, c.after, c.removed, c.inserted), c.matches)
            << "\"" << c.before << "\" -> \"" << c.after << "\"";
    }
}

// A field holding "Note: " and `previous`, the caret at its end.
platform::sim::Desktop fieldAfter(const std::string& previous) {
    platform::sim::Desktop desktop;
    desktop.focus->value = "Note: " + previous;
    desktop.focus->selection = platform::Range{text::utf16Length(*desktop.focus->value), 0};
    return desktop;
}

std::vector<std::string> textArguments(const std::string& command, const std::string& text) {
    return {command, "--text-base64", base64(text)};
}

std::vector<std::string> correctionArguments(const std::string& command,
                                             const std::string& previous, const std::string& next) {
    return {command, "--previous-text-base64", base64(previous), "--next-text-base64",
            base64(next)};
}

void expectVerificationFailure(const testing::HelperRun& run) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_NE(run.standardError.find("error: text_verification_failed\n"), std::string::npos)
        << run.standardError;
}

TEST(FieldReadBack, AFieldThatDropsATypedCharacterFailsEveryTypingCommand) {
    struct Case {
        std::string fieldHolds;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"", textArguments("type-text", "hello")},
        {"hello world", correctionArguments("apply-text-diff", "hello world", "hello there")},
        {"the quick brown fox",
         correctionArguments("apply-text-multi-patch", "the quick brown fox", "a quick brown cat")},
        {"hello world",
         correctionArguments("apply-text-multi-patch", "hello world", "hello there")},
    };
    for (const Case& c : cases) {
        auto desktop = fieldAfter(c.fieldHolds);
        desktop.faults.droppedCharacters = {1};
        expectVerificationFailure(testing::runHelper(desktop, c.arguments));
    }
    // A paste types nothing, so the same field takes it whole.
    auto desktop = fieldAfter("");
    desktop.faults.droppedCharacters = {1};
    const auto run = testing::runHelper(desktop, textArguments("paste-text", "hello"));
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(desktop.focus->value, "Note: hello");
}

TEST(FieldReadBack, AValueWriteAnsweredAsDoneButNotAppliedFailsInsertText) {
    auto desktop = fieldAfter("");
    desktop.faults.valueWritesIgnored = true;
    expectVerificationFailure(testing::runHelper(desktop, textArguments("insert-text", "hello")));
    EXPECT_EQ(desktop.focus->value, "Note: ");
}

TEST(FieldReadBack, ABackspaceThatErasesLessThanCountedIsPressedAgainUntilTheTextIsGone) {
    // The field erases a code point per Backspace, the helper counted characters: the first press
    // leaves the thumb without its skin tone, so a second one follows.
    const std::string previous = "thumbs " + thumbsUpMedium;
    const std::string next = "thumbs " + thumbsDownMedium;
    for (const std::string command : {"apply-text-diff", "apply-paste-diff"}) {
        auto desktop = fieldAfter(previous);
        desktop.focus->units.backspace = platform::TextUnit::codePoint;
        desktop.faults.reportedUnits = platform::EditingUnits{};
        const auto run = testing::runHelper(desktop, correctionArguments(command, previous, next));
        EXPECT_EQ(run.status, 0) << command << ": " << run.standardError;
        EXPECT_EQ(desktop.focus->value, "Note: " + next) << command;
        EXPECT_EQ(testing::describe(run.timeline, {"key 51 down"}).size(), 2u) << command;
    }
}

TEST(FieldReadBack, ABackspaceThatErasesMoreThanCountedStopsBeforeTheNewTextIsTyped) {
    // The field erases whole characters, the helper was told code points: two presses for the
    // thumb take the space before it too.
    auto desktop = fieldAfter("thumbs " + thumbsUpMedium);
    desktop.faults.reportedUnits =
        platform::EditingUnits{platform::TextUnit::codePoint, platform::TextUnit::character,
                               platform::TextUnit::character};
    const auto run = testing::runHelper(
        desktop, correctionArguments("apply-text-diff", "thumbs " + thumbsUpMedium,
                                     "thumbs " + thumbsDownMedium));
    expectVerificationFailure(run);
    EXPECT_EQ(desktop.focus->value, "Note: thumbs");
    EXPECT_TRUE(testing::describe(run.timeline, {"key 0 down"}).empty())
        << "nothing typed after the failed erase";
}

// A slow application (a browser under sanitizers): accessibility reads its field as it was a while
// ago, so Backspaces posted back to back show up one at a time, after the helper's settle wait.
// The field's texts are noted as each posted event changes them; a read of its value answers the
// one it held `lag` seconds earlier.
struct FieldHistory {
    platform::sim::Desktop& desktop;
    platform::Clock& clock;
    std::vector<std::pair<double, std::optional<std::string>>> texts;

    void note() {
        if (texts.empty() || texts.back().second != desktop.focus->value) {
            texts.emplace_back(clock.now(), desktop.focus->value);
        }
    }
    const std::optional<std::string>& asOf(double time) const {
        auto shown = texts.begin();
        for (auto at = texts.begin(); at != texts.end() && at->first <= time; ++at) {
            shown = at;
        }
        return shown->second;
    }
};

class NotedKeys final : public platform::EventsWrapper {
public:
    NotedKeys(platform::Events& events, FieldHistory& history)
        : EventsWrapper(events), history_(history) {}
    bool post(platform::EventTapLocation tap, const platform::Event& event) override {
        const bool taken = EventsWrapper::post(tap, event);
        history_.note();
        return taken;
    }

private:
    FieldHistory& history_;
};

class LaggingReads final : public platform::AccessibilityWrapper {
public:
    LaggingReads(platform::Accessibility& accessibility, const FieldHistory& history, double lag)
        : AccessibilityWrapper(accessibility), history_(history), lag_(lag) {}
    platform::AttributeResult copyAttributeValue(const platform::Element& element,
                                                 std::string_view attribute) override {
        platform::AttributeResult result =
            AccessibilityWrapper::copyAttributeValue(element, attribute);
        if (attribute == platform::ax::value && result.error == platform::axSuccess) {
            if (const auto& shown = history_.asOf(history_.clock.now() - lag_)) {
                result.value = *shown;
            }
        }
        return result;
    }

private:
    const FieldHistory& history_;
    double lag_;
};

testing::HelperRun runWithLaggingReads(platform::sim::Desktop& desktop,
                                       const std::vector<std::string>& arguments, double lag) {
    platform::sim::SimulatedDesktop simulated(desktop);
    const platform::Platform base = simulated.platform();
    FieldHistory history{desktop, base.clock, {}};
    history.note();
    LaggingReads reads(base.accessibility, history, lag);
    NotedKeys keys(base.events, history);
    platform::Platform lagging{reads,      base.workspace, base.pasteboard, keys,
                               base.clock, base.console,   base.runControl};
    std::vector<std::string> all = {"kiv_macos_helper"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    testing::HelperRun run;
    run.status = cli::run(all, lagging);
    run.standardOutput = simulated.standardOutput();
    run.standardError = simulated.standardError();
    run.timeline = simulated.timeline();
    return run;
}

TEST(FieldReadBack, AFieldStillTakingInItsBackspacesGetsNoMoreOfThem) {
    // Reads lag 100 ms behind the keys. Over "👍 up 🇫🇷", six Backspaces 4 ms apart: a read that
    // shows only the flag gone is the field catching up, and one more press there would take the
    // space before the thumb too. A field that erases a code point per press still gets its one
    // more Backspace once it reads the same twice.
    const std::string thumbsUp = "\xf0\x9f\x91\x8d";
    const std::string flagOfFrance = "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7";
    struct Case {
        const char* label;
        std::string previous;
        platform::TextUnit erases;
        std::size_t presses;
    };
    const std::vector<Case> cases = {
        {"a character per press", "thumbs " + thumbsUp + " up " + flagOfFrance,
         platform::TextUnit::character, 6},
        {"a code point per press", "thumbs " + thumbsUpMedium, platform::TextUnit::codePoint, 2},
    };
    for (const Case& c : cases) {
        auto desktop = fieldAfter(c.previous);
        desktop.focus->units.backspace = c.erases;
        desktop.faults.reportedUnits = platform::EditingUnits{};
        const auto run = runWithLaggingReads(
            desktop, correctionArguments("apply-text-diff", c.previous, "thumbs "), 0.1);
        EXPECT_EQ(run.status, 0) << c.label << ": " << run.standardError;
        EXPECT_EQ(desktop.focus->value, "Note: thumbs ") << c.label;
        EXPECT_EQ(testing::describe(run.timeline, {"key 51 down"}).size(), c.presses) << c.label;
    }
}

// A field whose application quits (or whose object goes) once the edit has begun: from the first
// posted key or accessibility write on, nothing of it can be read or written, though the text may
// well have arrived somewhere.
class VanishingField final : public platform::AccessibilityWrapper, public platform::EventsWrapper {
public:
    VanishingField(platform::Accessibility& accessibility, platform::Events& events)
        : AccessibilityWrapper(accessibility), EventsWrapper(events) {}
    platform::AttributeResult copyAttributeValue(const platform::Element& element,
                                                 std::string_view attribute) override {
        return gone_ ? platform::AttributeResult::failure(platform::axCannotComplete)
                     : AccessibilityWrapper::copyAttributeValue(element, attribute);
    }
    platform::AttributeResult copyParameterizedAttributeValue(
        const platform::Element& element, std::string_view attribute,
        const platform::AttributeValue& parameter) override {
        return gone_ ? platform::AttributeResult::failure(platform::axCannotComplete)
                     : AccessibilityWrapper::copyParameterizedAttributeValue(element, attribute,
                                                                             parameter);
    }
    platform::AXError setAttributeValue(const platform::Element& element,
                                        std::string_view attribute,
                                        const platform::AttributeValue& value) override {
        if (gone_) {
            return platform::axCannotComplete;
        }
        gone_ = true;
        return AccessibilityWrapper::setAttributeValue(element, attribute, value);
    }
    bool post(platform::EventTapLocation tap, const platform::Event& event) override {
        gone_ = true;
        return EventsWrapper::post(tap, event);
    }

private:
    bool gone_ = false;
};

testing::HelperRun runWhileTheFieldVanishes(platform::sim::Desktop& desktop,
                                            const std::vector<std::string>& arguments) {
    platform::sim::SimulatedDesktop simulated(desktop);
    const platform::Platform base = simulated.platform();
    VanishingField vanishing(base.accessibility, base.events);
    platform::Platform platform{vanishing,  base.workspace, base.pasteboard, vanishing,
                                base.clock, base.console,   base.runControl};
    std::vector<std::string> all = {"kiv_macos_helper"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    testing::HelperRun run;
    run.status = cli::run(all, platform);
    run.standardOutput = simulated.standardOutput();
    run.standardError = simulated.standardError();
    return run;
}

TEST(FieldReadBack, AFieldThatCanNoLongerBeReadNeverCountsAsHoldingTheText) {
    struct Case {
        std::string fieldHolds;
        std::vector<std::string> arguments;
        // Whether the run must fail in the read-back, rather than in whatever came first.
        bool inTheReadBack = true;
        std::vector<std::string> settable = {"AXValue", "AXSelectedTextRange"};
    };
    const std::vector<Case> cases = {
        {"", textArguments("type-text", "hello")},
        {"", textArguments("paste-text", "hello")},
        {"", textArguments("insert-text", "hello")},
        {"hello world", correctionArguments("apply-text-diff", "hello world", "hello there")},
        {"hello world", correctionArguments("apply-paste-diff", "hello world", "hello there")},
        {"hello world", correctionArguments("apply-text-diff", "hello world", "hello world!")},
        {"hello world", correctionArguments("apply-text-multi-patch", "hello world", "hello there"),
         false},
        {"hello world",
         correctionArguments("apply-text-multi-patch", "hello world", "hello there"),
         false,
         {}},
        // Handed over to a paste diff, which must not read the field afresh.
        {"the quick brown fox",
         correctionArguments("apply-text-multi-patch", "the quick brown fox", "a quick brown cat"),
         false},
        {"the quick brown fox",
         correctionArguments("apply-text-multi-patch", "the quick brown fox", "a quick brown cat"),
         false,
         {}},
    };
    for (const Case& c : cases) {
        auto desktop = fieldAfter(c.fieldHolds);
        desktop.focus->settable = c.settable;
        const auto run = runWhileTheFieldVanishes(desktop, c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments[0] << ": " << run.standardOutput;
        EXPECT_EQ(run.standardOutput, "") << c.arguments[0];
        if (c.inTheReadBack) {
            expectVerificationFailure(run);
        }
    }
}

TEST(FieldReadBack, FieldsThatCannotBeReadAreTrusted) {
    struct Case {
        const char* label;
        void (*arrange)(platform::sim::Desktop&);
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a secure field shows bullets",
         [](platform::sim::Desktop& d) { d.focus->role = "AXSecureTextField"; }, "hello"},
        {"a terminal's text is its screen",
         [](platform::sim::Desktop& d) { d.applications[0].name = "Terminal"; }, "hello"},
        {"a rich text with an embedded object",
         [](platform::sim::Desktop& d) { d.focus->value = "Note: \xef\xbf\xbc"; }, "hello"},
        {"a typed line break may send rather than insert", [](platform::sim::Desktop&) {},
         "hello\nthere"},
        {"a field whose text was never readable",
         [](platform::sim::Desktop& d) { d.focus->errors["AXValue"] = platform::axCannotComplete; },
         "hello"},
    };
    for (const Case& c : cases) {
        auto desktop = fieldAfter("");
        c.arrange(desktop);
        desktop.focus->selection = platform::Range{text::utf16Length(*desktop.focus->value), 0};
        desktop.faults.droppedCharacters = {1};
        const auto run = testing::runHelper(desktop, textArguments("type-text", c.text));
        EXPECT_EQ(run.status, 0) << c.label << ": " << run.standardError;
    }
}

// An editor that drops typed characters beyond the Basic Multilingual Plane (and the desktop knows
// it): what would type one pastes the text instead, read back and answered as a paste; a text
// with a control character, which no way carries exactly, is refused before anything is posted.
TEST(TypedCharacters, AnEditorThatDropsEmojiTypedGetsThemPastedOrRefusesWhole) {
    const std::string previous = "I saw the cats";
    const std::string next = "I saw the " + thumbsUpMedium + " cats";
    struct Case {
        std::vector<std::string> arguments;
        std::string field;  // empty: refused
        std::string mode;
        bool pasted;
    };
    const std::vector<Case> cases = {
        {textArguments("type-text", "hi " + thumbsUpMedium), "Note: hi " + thumbsUpMedium,
         "key-event-paste-text", true},
        {correctionArguments("apply-text-diff", previous, next), "Note: " + next,
         "key-event-paste-diff", true},
        {correctionArguments("apply-paste-diff", previous, next), "Note: " + next,
         "key-event-paste-diff", true},
        {correctionArguments("apply-text-multi-patch", previous, next), "Note: " + next, "", true},
        {textArguments("type-text", "no emoji \u00e9\u65e5"), "Note: no emoji \u00e9\u65e5",
         "key-event-type", false},
        {textArguments("type-text", "bell\a " + thumbsUpMedium), "", "", false},
    };
    for (const Case& c : cases) {
        const std::string label = c.arguments.front() + " " + c.mode;
        const bool typing = c.arguments.front() == "type-text";
        auto desktop = fieldAfter(typing ? "" : previous);
        desktop.focus->settable = {};  // no accessibility cursor: the keyboard alone
        desktop.faults.beyondBmpDropped = true;
        const auto run = testing::runHelper(desktop, c.arguments);
        const auto pasteboard = testing::describe(run.timeline, {"pasteboard"});
        if (c.field.empty()) {
            EXPECT_EQ(run.status, 1) << label;
            EXPECT_EQ(run.standardError, "error: keyboard_event_unavailable\n");
            EXPECT_EQ(testing::describe(run.timeline, {"key", "pasteboard"}),
                      std::vector<std::string>{})
                << label;
            continue;
        }
        EXPECT_EQ(run.status, 0) << label << ": " << run.standardError;
        EXPECT_EQ(*desktop.focus->value, c.field) << label;
        EXPECT_EQ(pasteboard.empty(), !c.pasted) << label;
        if (!c.mode.empty()) {
            EXPECT_NE(run.standardOutput.find("\"mode\" : \"" + c.mode + "\""), std::string::npos)
                << label << ": " << run.standardOutput;
        }
    }
}

// The read-back's wait, with its durations: a field that does not yet read as asked is read again
// every 20 ms, and the run fails two seconds after the check began. An application that takes
// a moment to show what it was sent must not fail the run.
TEST(FieldReadBack, MandatedWaits) {
    auto desktop = fieldAfter("");
    desktop.faults.droppedCharacters = {1};
    const auto run = testing::runHelper(desktop, textArguments("type-text", "abc"));
    expectVerificationFailure(run);
    const std::vector<std::string> sleeps =
        testing::describe(run.timeline, {"sleep"}, testing::Detail::exact);
    ASSERT_FALSE(sleeps.empty());
    // After the typing's own settle.
    EXPECT_EQ(std::vector<std::string>(sleeps.begin() + 1, sleeps.end()),
              std::vector<std::string>(100, "sleep 0.02"));
}

}  // namespace
}  // namespace kiv
