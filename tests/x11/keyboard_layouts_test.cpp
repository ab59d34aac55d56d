// The helper on an X keyboard that is not a plain US one: two layouts with the second group in
// use, a first group without Latin letters, the German, French and Dvorak layouts, and Caps Lock
// on. Every text arrives exact in the test app, pasted and typed, and the keyboard's group and
// locks are as the test left them.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_helper.h"
#include "tests/x11/support/private_desktop.h"

// Xlib last: its macros (None, Status, Bool, ...) must not reach the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace kiv::testing {
namespace {

using Arguments = std::vector<std::string>;

// Letters, digits, the punctuation that German and French keep on their third level, accents
// some layouts have keys for and some do not, emoji and CJK.
const std::string mixedText =
    "Hello @world 1234 {[|\\~]} <>?!#$%^&*()_+=-/;:'\" "
    "caf\u00e9 na\u00efve Gr\u00fc\u00dfe \u0436\u0443\u043a "
    "\U0001F44B\U0001F3FD \u65e5\u672c\u8a9e";

struct KeyboardCondition {
    std::string label;
    Arguments setxkbmap;  // the layout's arguments
    int group = 0;        // locked with XkbLockGroup
    bool capsLock = false;
};

void PrintTo(const KeyboardCondition& condition, std::ostream* out) {
    *out << condition.label;
}

// The keyboard's state as XKB tells it.
struct KeyboardState {
    int group = 0;
    bool capsLock = false;
    bool operator==(const KeyboardState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const KeyboardState& state) {
    return out << "group " << state.group << (state.capsLock ? ", Caps Lock" : "");
}

// A connection of the test's own, which locks the group and Caps Lock as a user's keys would.
class Keyboard {
public:
    explicit Keyboard(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

    bool open() const { return display_ != nullptr; }
    void lock(int group, bool capsLock) {
        XkbLockGroup(display_.get(), XkbUseCoreKbd, static_cast<unsigned>(group));
        XkbLockModifiers(display_.get(), XkbUseCoreKbd, LockMask, capsLock ? LockMask : 0);
        XSync(display_.get(), False);
    }
    KeyboardState state() {
        XkbStateRec state{};
        XkbGetState(display_.get(), XkbUseCoreKbd, &state);
        return {state.locked_group, (state.locked_mods & LockMask) != 0};
    }

private:
    struct Closer {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    std::unique_ptr<Display, Closer> display_;
};

class KeyboardLayouts : public ::testing::TestWithParam<KeyboardCondition> {
protected:
    static void SetUpTestSuite() {
        desktop_ = std::make_unique<PrivateDesktop>();
        app_ = desktop_->startApp();
        const ProcessResult granted = desktop_->run({KIV_HELPER_PATH, "request-accessibility"});
        ready_ = granted.standardOutput.find("\"granted\" : true") != std::string::npos;
    }
    static void TearDownTestSuite() {
        app_.reset();
        desktop_.reset();
    }
    void SetUp() override { ASSERT_TRUE(ready_) << "accessibility not granted"; }

    static ProcessResult helper(const Arguments& arguments) {
        Arguments argv = {KIV_HELPER_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return desktop_->run(argv);
    }

    // The entry holding `text`, the caret at its end (the app counts code points).
    static void prepare(const std::string& text) {
        app_->focus("entry");
        int codePoints = 0;
        for (const char byte : text) {
            codePoints += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
        }
        app_->setText(text, codePoints);
    }

    // The entry's text once the app has handled what was sent; a paste comes a little later.
    static std::string settledText(const std::string& expected) {
        std::string text;
        for (int attempt = 0; attempt < 50 && text != expected; ++attempt) {
            app_->command("sync");
            text = app_->state("entry").text;
        }
        return text;
    }

    static inline std::unique_ptr<PrivateDesktop> desktop_;
    static inline std::unique_ptr<PrivateDesktop::App> app_;
    static inline bool ready_ = false;
};

TEST_P(KeyboardLayouts, TextsArriveExactAndTheGroupAndLocksStay) {
    const KeyboardCondition& condition = GetParam();
    Arguments layout = {"setxkbmap"};
    layout.insert(layout.end(), condition.setxkbmap.begin(), condition.setxkbmap.end());
    ASSERT_EQ(desktop_->run(layout).exitStatus, 0);
    Keyboard keyboard(desktop_->display());
    ASSERT_TRUE(keyboard.open());
    keyboard.lock(condition.group, condition.capsLock);
    const KeyboardState set{condition.group, condition.capsLock};
    ASSERT_EQ(keyboard.state(), set);

    struct Step {
        std::string label;
        std::string before;
        Arguments arguments;
        std::string after;
    };
    const std::string previous = "the quick brown fox";
    const std::string next = "The Quick fox: @home {ok} \u00e9t\u00e9";
    const std::vector<Step> steps = {
        {"typed",
         "start: ",
         {"type-text", "--text-base64", base64(mixedText)},
         "start: " + mixedText},
        {"pasted",
         "start: ",
         {"paste-text", "--text-base64", base64(mixedText)},
         "start: " + mixedText},
        {"typed correction",
         previous,
         {"apply-text-diff", "--previous-text-base64", base64(previous), "--next-text-base64",
          base64(next)},
         next},
        {"pasted correction",
         previous,
         {"apply-paste-diff", "--previous-text-base64", base64(previous), "--next-text-base64",
          base64(next)},
         next},
    };
    for (const Step& step : steps) {
        prepare(step.before);
        const ProcessResult run = helper(step.arguments);
        EXPECT_EQ(run.exitStatus, 0) << step.label << ": " << run.standardError;
        EXPECT_EQ(settledText(step.after), step.after) << step.label;
        EXPECT_EQ(keyboard.state(), set) << step.label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    OnX11, KeyboardLayouts,
    ::testing::Values(
        KeyboardCondition{"us_ru_second_group", {"-layout", "us,ru"}, 1, false},
        KeyboardCondition{"ru_us_first_group", {"-layout", "ru,us"}, 0, false},
        KeyboardCondition{"ru_us_second_group", {"-layout", "ru,us"}, 1, false},
        KeyboardCondition{"german", {"-layout", "de"}, 0, false},
        KeyboardCondition{"french", {"-layout", "fr"}, 0, false},
        KeyboardCondition{"dvorak", {"-layout", "us", "-variant", "dvorak"}, 0, false},
        KeyboardCondition{"us_caps_lock", {"-layout", "us"}, 0, true},
        KeyboardCondition{"german_caps_lock", {"-layout", "de"}, 0, true},
        KeyboardCondition{"us_ru_second_group_caps_lock", {"-layout", "us,ru"}, 1, true},
        // Back to the plain keyboard, which the run found before the others.
        KeyboardCondition{"us", {"-layout", "us"}, 0, false}),
    [](const ::testing::TestParamInfo<KeyboardCondition>& param) { return param.param.label; });

}  // namespace
}  // namespace kiv::testing
