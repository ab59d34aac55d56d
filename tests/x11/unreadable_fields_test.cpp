// Fields nothing can be read of, on a private X desktop: our test app's canvas (a drawing area
// that edits a text of its own and erases one code point per Backspace, in a GTK application
// whose own widgets erase characters) and the same app with nothing on the accessibility bus.
// The helper cannot read the text, the caret or how the keys count there: every correction must
// end exact, or answer its error before anything reaches the field.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KivMacHelper/text/characters.h"
#include "tests/support/process.h"
#include "tests/support/run_helper.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

using Arguments = std::vector<std::string>;

struct Correction {
    std::string previous;
    std::string next;
};

// Words changed at the end, in the middle and at the very start, next to emoji with a skin tone,
// flags, a joined family, combining marks and Devanagari vowel signs: characters of several code
// points on the changed side or only on the kept side.
const std::vector<Correction> corrections = {
    {"hello world", "hello there"},
    {"I saw a cat today", "I saw the cat today"},
    {"the quick brown fox", "a quick brown cat"},
    {"thumbs 👍🏽 up", "thumbs 👎🏽 down"},
    {"thumbs 👍 up 🇫🇷", "thumbs 👍🏽 up 🇯🇵"},
    {"ok 👍🏽 then hello", "ok 👍🏽 then hallo"},
    {"caf\u00e9 au lait", "cafe\u0301 au lait!"},
    {"cafe\u0301 noir", "caf\u00e9 cr\u00e8me"},
    {"family 👩‍👩‍👧 here", "family 👩‍👩‍👦 there"},
    {"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E",
     "\u0928\u092E\u0938\u094D\u0924\u0947 \u0938\u0902\u0938\u093E\u0930"},
};

std::size_t codePoints(const std::string& text) {
    std::size_t count = 0;
    for (const char byte : text) {
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// Whether the old end the correction erases holds a character of several code points, which an
// editing key of unknown units may erase or pass over only in part.
bool erasesACharacterOfSeveralCodePoints(const Correction& c) {
    const std::int64_t prefix = text::commonPrefixCharacters(c.previous, c.next);
    const auto characters = text::splitCharacters(c.previous);
    for (std::size_t index = static_cast<std::size_t>(prefix); index < characters.size(); ++index) {
        if (codePoints(std::string(characters[index])) > 1) {
            return true;
        }
    }
    return false;
}

class UnreadableFields : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop_ = std::make_unique<PrivateDesktop>();
        app_ = desktop_->startApp();
        blind_ = desktop_->startApp({"--class", "kiv-blind-app", "--no-accessibility"});
        const ProcessResult granted = helper({"request-accessibility"});
        ready_ = granted.standardOutput.find("\"granted\" : true") != std::string::npos;
        setUpReport_ = granted.standardOutput + granted.standardError;
    }
    void SetUp() override { ASSERT_TRUE(ready_) << "accessibility not granted: " << setUpReport_; }
    static void TearDownTestSuite() {
        blind_.reset();
        app_.reset();
        desktop_.reset();
    }

    static ProcessResult helper(const Arguments& arguments) {
        Arguments argv = {KIV_HELPER_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return desktop_->run(argv);
    }

    // `widget` of the app of class `name` in front and focused, holding `text`, the caret at its
    // end.
    static void prepare(PrivateDesktop::App& app, const std::string& name,
                        const std::string& widget, const std::string& text) {
        ASSERT_EQ(helper({"activate-app", "--app-name", name}).exitStatus, 0);
        app.focus(widget);
        app.setText(text, static_cast<int>(codePoints(text)));
        app.command("sync");
    }

    // The widget once the app has handled everything sent to it; a paste lands a little after
    // its keys.
    static WidgetState settled(PrivateDesktop::App& app, const std::string& widget,
                               const std::string& expected) {
        WidgetState state;
        for (int attempt = 0; attempt < 50; ++attempt) {
            app.command("sync");
            state = app.state(widget);
            if (text::canonicallyEqual(state.text, expected)) {
                break;
            }
        }
        return state;
    }

    static inline std::unique_ptr<PrivateDesktop> desktop_;
    static inline std::unique_ptr<PrivateDesktop::App> app_;
    static inline std::unique_ptr<PrivateDesktop::App> blind_;
    static inline bool ready_ = false;
    static inline std::string setUpReport_;
};

// Every correction of the table, by every command: a run that answers success leaves exactly the
// next text; one that erases a character of several code points is refused with the field and
// its caret as they were (by the old rule the canvas's Backspaces left half an emoji, and a
// correction there answered success with "thumbs 👍👎🏽 down"); the others succeed.
TEST_F(UnreadableFields, CorrectionsEndExactOrAreRefusedUntouched) {
    struct Field {
        PrivateDesktop::App* app;
        std::string name;
        std::string widget;
    };
    const std::vector<Field> fields = {
        {app_.get(), "kiv-test-app", "canvas"},
        {blind_.get(), "kiv-blind-app", "textview"},
        {blind_.get(), "kiv-blind-app", "entry"},
    };
    for (const Field& field : fields) {
        for (const std::string command :
             {"apply-text-diff", "apply-paste-diff", "apply-text-multi-patch"}) {
            for (const Correction& c : corrections) {
                SCOPED_TRACE(field.name + " " + field.widget + " " + command + ": " + c.previous +
                             " -> " + c.next);
                prepare(*field.app, field.name, field.widget, c.previous);
                const ProcessResult run =
                    helper({command, "--previous-text-base64", base64(c.previous),
                            "--next-text-base64", base64(c.next)});
                if (erasesACharacterOfSeveralCodePoints(c)) {
                    EXPECT_EQ(run.exitStatus, 1) << run.standardOutput;
                    EXPECT_EQ(run.standardOutput, "");
                    EXPECT_TRUE(run.standardError.ends_with("error: keyboard_event_unavailable\n"))
                        << run.standardError;
                    const WidgetState state = settled(*field.app, field.widget, c.previous);
                    EXPECT_EQ(state.text, c.previous);
                    EXPECT_EQ(state.caret, static_cast<int>(codePoints(c.previous)));
                } else {
                    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
                    // The helper keeps a beginning that reads the same, composed or not.
                    const std::string shown = settled(*field.app, field.widget, c.next).text;
                    EXPECT_TRUE(text::canonicallyEqual(shown, c.next))
                        << shown << "\n"
                        << run.standardOutput << run.standardError;
                }
            }
        }
    }
}

// Where neither the caret nor the text can be read, the arrows are not walked: a correction in
// the middle goes back from the end and retypes, which holds wherever Backspace erases what the
// helper counts.
TEST_F(UnreadableFields, ACorrectionInTheMiddleRetypesInsteadOfWalkingTheArrows) {
    const Correction c{"I saw a cat today", "I saw the cat today"};
    for (const auto& [app, name, widget] :
         std::vector<std::tuple<PrivateDesktop::App*, std::string, std::string>>{
             {app_.get(), "kiv-test-app", "canvas"}, {blind_.get(), "kiv-blind-app", "entry"}}) {
        SCOPED_TRACE(name + " " + widget);
        prepare(*app, name, widget, c.previous);
        const ProcessResult run =
            helper({"apply-text-multi-patch", "--previous-text-base64", base64(c.previous),
                    "--next-text-base64", base64(c.next)});
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_NE(run.standardError.find("[keynav] no readable caret or text; declined"),
                  std::string::npos)
            << run.standardError;
        EXPECT_NE(run.standardOutput.find("\"mode\" : \"key-event-multi-patch\""),
                  std::string::npos)
            << run.standardOutput;
        EXPECT_EQ(settled(*app, widget, c.next).text, c.next);
    }
}

}  // namespace
}  // namespace kiv::testing
