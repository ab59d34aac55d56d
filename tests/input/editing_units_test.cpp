// Fields that count Backspace or the arrows in code points, as some toolkits and terminals do: the
// helper posts as many presses as the field needs, so every correction leaves the next text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KivMacHelper/input/keyboard.h"
#include "KivMacHelper/platform/sim/desktop.h"
#include "KivMacHelper/text/utf16.h"
#include "tests/support/run_helper.h"

namespace kiv {
namespace {

using platform::TextUnit;
using platform::sim::Desktop;
using testing::base64;

// The first four bytes are the thumb and the last four the skin tone. Up and down differ only in
// the thumb, so a comparison by code point would find the tone unchanged and split the character.
const std::string thumbsUpMedium = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";    // 2 code points
const std::string thumbsDownMedium = "\xf0\x9f\x91\x8e\xf0\x9f\x8f\xbd";  // 2 code points
const std::string eCombiningAcute = "e\xcc\x81";                          // 2 code points

TEST(PressesOver, CountCharactersOrCodePoints) {
    // One character each for x, the thumb, the accented e and the last letter gives 4. By code
    // point they count 1 + 2 + 2 + 1 = 6.
    const std::string text = "x" + thumbsUpMedium + eCombiningAcute + "\xe6\x97\xa5";
    EXPECT_EQ(input::pressesOver(text, TextUnit::character), 4);
    EXPECT_EQ(input::pressesOver(text, TextUnit::codePoint), 6);
    EXPECT_EQ(input::pressesOver("", TextUnit::codePoint), 0);
}

// Arrows are counted over a text only where each press is sure to go one unit: not over a
// character beyond the BMP where Left goes one further (Java), nor over one of several code points
// where the units are a guess.
TEST(ArrowsSurelyCount, NotOverWhatLeftWouldOvershoot) {
    platform::EditingUnits java{TextUnit::codePoint, TextUnit::codePoint, TextUnit::character};
    java.leftPassesBeyondBmp = false;
    platform::EditingUnits guess;
    guess.known = false;
    struct Case {
        platform::EditingUnits units;
        std::string text;
        bool sure;
    };
    // Java accepts the first text because all of it lies in the BMP, even the e made of two code
    // points, but refuses the thumb even without a skin tone. The last case differs from the
    // fourth only in `known`: a lone thumb is one press by either count, while a thumb with a tone
    // could be one or two.
    const std::vector<Case> cases = {
        {java, "caf\u00e9 " + eCombiningAcute + " \u65e5", true},
        {java, "ok \xf0\x9f\x91\x8d", false},
        {java, "x" + thumbsUpMedium, false},
        {{}, "x" + thumbsUpMedium, true},
        {guess, "ok \xf0\x9f\x91\x8d", true},
        {guess, "x" + thumbsUpMedium, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(input::arrowsSurelyCount(c.units, c.text), c.sure) << c.text;
    }
}

TEST(EditingUnits, EveryCorrectionLeavesTheNextTextWhateverTheFieldCounts) {
    // The texts differ in the thumb, in the word after it and at the very end. What follows
    // "thumbs " in `previous` is 10 characters but 12 code points, so Backspaces counted in the
    // wrong unit would leave a remnant or delete too much.
    const std::string previous = "thumbs " + thumbsUpMedium + " up, caf" + eCombiningAcute;
    const std::string next = "thumbs " + thumbsDownMedium + " down, caf" + eCombiningAcute + "s";
    struct Field {
        std::string label;
        platform::EditingUnits units;
    };
    const std::vector<Field> fields = {
        {"characters", {}},
        {"Backspace by code point",
         {TextUnit::codePoint, TextUnit::character, TextUnit::character}},
        {"everything by code point",
         {TextUnit::codePoint, TextUnit::codePoint, TextUnit::codePoint}},
    };
    struct Command {
        std::string label;
        std::vector<std::string> arguments;
        void (*setUp)(Desktop&);
    };
    const auto diff = [&](const std::string& command) {
        return std::vector<std::string>{command, "--previous-text-base64", base64(previous),
                                        "--next-text-base64", base64(next)};
    };
    // The multi-patch entries share the same arguments; only the state that `setUp` gives the
    // desktop steers them to different strategies.
    const std::vector<Command> commands = {
        {"apply-text-diff", diff("apply-text-diff"), [](Desktop&) {}},
        {"apply-paste-diff", diff("apply-paste-diff"), [](Desktop&) {}},
        {"multi-patch selecting", diff("apply-text-multi-patch"), [](Desktop&) {}},
        {"multi-patch clicking", diff("apply-text-multi-patch"),
         [](Desktop& d) { d.focus->settable = {"AXValue"}; }},
        {"multi-patch navigating", diff("apply-text-multi-patch"),
         [](Desktop& d) {
             d.focus->settable = {"AXValue"};
             d.focus->boundsForRange = false;
         }},
        {"multi-patch retyping", diff("apply-text-multi-patch"),
         [](Desktop& d) {
             d.focus->settable = {"AXValue"};
             d.focus->boundsForRange = false;
             // Attempts count from 0, so just the first two are refused and the retyping that
             // follows can still finish with status 0.
             d.faults.failingKeyboardEventAttempts = {0, 1};  // navigation hands over
         }},
        {"multi-patch in a terminal", diff("apply-text-multi-patch"),
         [](Desktop& d) { d.applications = {{501, "xterm", std::nullopt}}; }},
    };
    // Three fields by seven commands make 21 runs, each on a new desktop because a run edits the
    // field and `setUp` changes settings.
    for (const Field& field : fields) {
        for (const Command& command : commands) {
            const std::string label = command.label + " in a field counting " + field.label;
            Desktop desktop;
            // The helper is never told of "Note: ", so one Backspace too many shows up as damage
            // to it.
            desktop.focus->value = "Note: " + previous;
            // The caret position is in UTF-16 units: 27 here, where the UTF-8 string has 32 bytes.
            desktop.focus->selection = platform::Range{text::utf16Length(*desktop.focus->value), 0};
            desktop.focus->units = field.units;
            command.setUp(desktop);
            const auto run = testing::runHelper(desktop, command.arguments);
            EXPECT_EQ(run.status, 0) << label << ": " << run.standardError;
            EXPECT_EQ(desktop.focus->value, "Note: " + next) << label;
        }
    }
}

}  // namespace
}  // namespace kiv
