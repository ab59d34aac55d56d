// Runs the host stops part way, on each real desktop in our GTK test app: typing that lends
// spare keys, an arrow-key correction and one through the accessibility cursor, each stopped at
// several moments, by a signal or by a stop request after a given number of posts. Whatever the
// moment, the keyboard's map is as it was and no key is held (X11), the caret stands collapsed at
// the end of the text, and the next key typed lands there. And two runs started together, which
// take turns.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KivMacHelper/text/base64.h"
#include "KivMacHelper/text/utf16.h"
#include "tests/support/diagnostics.h"
#include "tests/support/process.h"
#include "tests/x11/support/private_desktop.h"

// Last: Xlib's macros (None, Bool, Status) would change the meaning of what follows them.
#include <X11/Xlib.h>

namespace kiv::testing {
namespace {

using Arguments = std::vector<std::string>;

// What a run must leave of the keyboard: its map, and which keys are down.
struct KeyboardState {
    std::vector<KeySym> map;
    bool anyKeyDown = false;
};

KeyboardState readKeyboard(const std::string& display) {
    KeyboardState state;
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> connection(
        XOpenDisplay(display.c_str()), XCloseDisplay);
    if (!connection) {
        ADD_FAILURE() << "no display " << display;
        return state;
    }
    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(connection.get(), &minKeycode, &maxKeycode);
    int perKeycode = 0;
    const int count = maxKeycode - minKeycode + 1;
    const std::unique_ptr<KeySym, decltype(&XFree)> table(
        XGetKeyboardMapping(connection.get(), static_cast<KeyCode>(minKeycode), count, &perKeycode),
        XFree);
    if (table) {
        state.map.assign(table.get(), table.get() + count * perKeycode);
    }
    char keys[32] = {};
    XQueryKeymap(connection.get(), keys);
    state.anyKeyDown = std::any_of(std::begin(keys), std::end(keys), [](char k) { return k != 0; });
    return state;
}

std::size_t codePoints(const std::string& text) {
    return text::codePointsOfUtf16(text::toUtf16(text)).size();
}

// One desktop of the kind named by the parameter for each test (each runs in a process of its
// own), with our test app in front.
class StoppedRuns : public ::testing::TestWithParam<DesktopKind> {
protected:
    void SetUp() override {
        desktop_ = std::make_unique<PrivateDesktop>(GetParam());
        app_ = desktop_->startApp();
        const ProcessResult granted = desktop_->run({KIV_HELPER_PATH, "request-accessibility"});
        ASSERT_NE(granted.standardOutput.find("\"granted\" : true"), std::string::npos)
            << "accessibility not granted";
    }
    void TearDown() override {
        app_.reset();
        desktop_.reset();
    }

    bool onX11() const { return GetParam() == DesktopKind::x11; }
    // KWin lets only the installed helper's desktop entry type: not the one with faults.
    bool takesTheFaultyHelper() const { return GetParam() != DesktopKind::kwin; }

    void prepareField(const std::string& text) {
        app_->focus("entry");
        app_->setText(text, static_cast<int>(codePoints(text)));
        prepared_ = text;
    }

    // The helper (with `faults`, the desktop file's "faults" keys, when given), stopped by
    // `signal` after `delay` when it still runs then.
    ProcessResult runStopped(const Arguments& command, int signal, std::chrono::milliseconds delay,
                             const std::string& faults = "") {
        Arguments argv = {KIV_HELPER_PATH};
        if (!faults.empty()) {
            argv = {KIV_FAULTY_HELPER_PATH, R"({"faults": {)" + faults + "}}",
                    ::testing::TempDir() + "kiv_stopped_attempts"};
        }
        argv.insert(argv.end(), command.begin(), command.end());
        const auto helper = desktop_->start(argv);
        std::this_thread::sleep_for(delay);
        helper->signal(signal);
        return helper->wait();
    }

    // The run ended as a stopped run must (or was done before the stop came, or the signal came
    // before it held them and ended it with nothing changed), and left the keyboard as `before`
    // and the caret collapsed at the end of the field, whose text it answers.
    std::string expectPutBack(const ProcessResult& result, const KeyboardState& before,
                              const std::string& label) {
        if (result.exitStatus == -1) {
            EXPECT_EQ(app_->state("entry").text, prepared_) << label << ": ended by the signal";
        } else if (result.exitStatus != 0) {
            EXPECT_EQ(result.exitStatus, 1) << label;
            EXPECT_EQ(result.standardOutput, "") << label;
            EXPECT_EQ(lastLine(result.standardError), "error: interrupted") << label;
        }
        if (onX11()) {
            const KeyboardState after = readKeyboard(desktop_->display());
            EXPECT_EQ(after.map, before.map) << label << ": the keyboard map keeps a loan";
            EXPECT_FALSE(after.anyKeyDown) << label << ": a key is still down";
        }
        app_->command("sync");
        const WidgetState field = app_->state("entry");
        EXPECT_EQ(field.caret, static_cast<int>(codePoints(field.text))) << label;
        EXPECT_EQ(field.selectionStart, field.selectionEnd) << label;
        return field.text;
    }

    // The next key the user's host types goes to the end of the text (a modifier left down would
    // turn it into a shortcut).
    void expectNextKeyAtTheEnd(const std::string& field, const std::string& label) {
        const ProcessResult typed =
            desktop_->run({KIV_HELPER_PATH, "type-text", "--text-base64", text::encodeBase64("Z")});
        EXPECT_EQ(typed.exitStatus, 0) << label << ": " << typed.standardError;
        app_->command("sync");
        EXPECT_EQ(app_->state("entry").text, field + "Z") << label;
    }

    // The keyboard as the desktop has it before the runs: read on X11 only, where the helper
    // changes the server's map; a Wayland compositor keeps the map a virtual keyboard uploads to
    // that keyboard, which goes with the run.
    KeyboardState keyboardBefore() const {
        return onX11() ? readKeyboard(desktop_->display()) : KeyboardState{};
    }

    std::unique_ptr<PrivateDesktop> desktop_;
    std::unique_ptr<PrivateDesktop::App> app_;
    std::string prepared_;  // the field's text before the run
};

TEST_P(StoppedRuns, TypingThatLendsKeysGivesThemBackWhenStopped) {
    // 150 characters that each need a spare key on the test desktop's US map, and an emoji.
    std::u16string wide;
    for (char16_t i = 0; i < 150; ++i) {
        wide += static_cast<char16_t>(0x4E00 + i * 7);
    }
    // GNOME's remote desktop types only what its keymap has: plain letters there.
    const std::string text = GetParam() == DesktopKind::mutter
                                 ? std::string(150, 'x') + " done"
                                 : text::fromUtf16(wide).value_or("") + "👍🏽";
    const Arguments command = {"type-text", "--text-base64", text::encodeBase64(text)};
    const KeyboardState before = keyboardBefore();
    ASSERT_EQ(before.map.empty(), !onX11());
    for (const int posts : {2, 61, 180, 299}) {
        if (!takesTheFaultyHelper()) {
            break;
        }
        const std::string label = "a stop after " + std::to_string(posts) + " posts";
        prepareField("");
        const ProcessResult result =
            runStopped(command, 0, std::chrono::milliseconds(0),
                       R"("stopRequestedAfterPosts": )" + std::to_string(posts));
        EXPECT_EQ(result.exitStatus, 1) << label;
        const std::string field = expectPutBack(result, before, label);
        EXPECT_TRUE(text.starts_with(field)) << label << ": the field holds " << field;
        expectNextKeyAtTheEnd(field, label);
    }
    // The host's signals come wherever the run is: before it held them (it just ends), while it
    // types, or once every key went out (it answers as usual).
    struct Moment {
        int signal;
        int delayMs;
    };
    for (const Moment moment : {Moment{SIGTERM, 15}, Moment{SIGINT, 40}, Moment{SIGHUP, 80}}) {
        const std::string label = std::string(strsignal(moment.signal)) + " after " +
                                  std::to_string(moment.delayMs) + " ms";
        prepareField("");
        const ProcessResult result =
            runStopped(command, moment.signal, std::chrono::milliseconds(moment.delayMs));
        const std::string field = expectPutBack(result, before, label);
        EXPECT_TRUE(text.starts_with(field)) << label << ": the field holds " << field;
        expectNextKeyAtTheEnd(field, label);
    }
}

// Accessibility writes and the mouse failing leave the correction to the arrow keys.
constexpr const char* arrowKeysOnly =
    R"("attributeWritesBeforeFailure": 0, "mouseEventsFail": true)";

Arguments arrowKeyCorrection(const std::string& previous, const std::string& next) {
    return {"apply-text-multi-patch", "--previous-text-base64", text::encodeBase64(previous),
            "--next-text-base64", text::encodeBase64(next)};
}

TEST_P(StoppedRuns, AnArrowKeyCorrectionStoppedReturnsItsCaretToTheEnd) {
    if (!takesTheFaultyHelper()) {
        GTEST_SKIP() << "KWin lets only the installed helper type";
    }
    const std::string tail = " and then it slept for a long while in the warm sun";
    const std::string previous = "the cat sat on the mat" + tail;
    const std::string next = "the bat sat on the mat" + tail;
    const Arguments command = arrowKeyCorrection(previous, next);
    const KeyboardState before = keyboardBefore();

    // A stop request after so many posts: the walk left, the selection, the typing, the walk back.
    for (const int posts : {1, 2, 31, 100, 113, 118, 130}) {
        const std::string label = "a stop after " + std::to_string(posts) + " posts";
        prepareField(previous);
        const ProcessResult result =
            runStopped(command, 0, std::chrono::milliseconds(0),
                       std::string(arrowKeysOnly) + R"(, "stopRequestedAfterPosts": )" +
                           std::to_string(posts));
        const std::string field = expectPutBack(result, before, label);
        EXPECT_TRUE(field == previous || field == next) << label << ": the field holds " << field;
        expectNextKeyAtTheEnd(field, label);
    }
    // And by the host's signal, wherever the walk is then.
    for (const int delayMs : {40, 150}) {
        const std::string label = "SIGTERM after " + std::to_string(delayMs) + " ms";
        prepareField(previous);
        const ProcessResult result =
            runStopped(command, SIGTERM, std::chrono::milliseconds(delayMs), arrowKeysOnly);
        const std::string field = expectPutBack(result, before, label);
        EXPECT_TRUE(field == previous || field == next) << label << ": the field holds " << field;
        expectNextKeyAtTheEnd(field, label);
    }
}

// The field takes accessibility's selection writes: the correction places its caret there, span by
// span from the last, and types each replacement.
TEST_P(StoppedRuns, ACorrectionThroughTheAccessibilityCursorStoppedReturnsItsCaretToTheEnd) {
    if (!takesTheFaultyHelper()) {
        GTEST_SKIP() << "KWin lets only the installed helper type";
    }
    const std::string previous = "the cat sat on the mat and then it slept";
    const std::string next = "the bat sat on a big mat and then it slept";
    const Arguments command = arrowKeyCorrection(previous, next);
    const KeyboardState before = keyboardBefore();
    // Into the last span's replacement, between the spans, into the first one's.
    for (const int posts : {1, 3, 6, 7}) {
        const std::string label = "a stop after " + std::to_string(posts) + " posts";
        prepareField(previous);
        const ProcessResult result =
            runStopped(command, 0, std::chrono::milliseconds(0),
                       R"("stopRequestedAfterPosts": )" + std::to_string(posts));
        EXPECT_EQ(result.exitStatus, 1) << label << ": " << result.standardError;
        const std::string field = expectPutBack(result, before, label);
        expectNextKeyAtTheEnd(field, label);
    }
}

// A host's mistake: two runs started at the same instant. The second waits for the first, so
// neither's keys come between the other's, and each reads back its own text as it went in.
TEST_P(StoppedRuns, TwoRunsStartedTogetherTakeTurns) {
    const std::string first = "one two three four five six seven eight nine ten";
    const std::string second = "alpha beta gamma delta epsilon zeta eta theta";
    for (const std::string command : {"paste-text", "type-text"}) {
        prepareField("");
        const auto a =
            desktop_->start({KIV_HELPER_PATH, command, "--text-base64", text::encodeBase64(first)});
        const auto b = desktop_->start(
            {KIV_HELPER_PATH, command, "--text-base64", text::encodeBase64(second)});
        const ProcessResult resultA = a->wait();
        const ProcessResult resultB = b->wait();
        EXPECT_EQ(resultA.exitStatus, 0) << command << ": " << resultA.standardError;
        EXPECT_EQ(resultB.exitStatus, 0) << command << ": " << resultB.standardError;
        app_->command("sync");
        const std::string field = app_->state("entry").text;
        EXPECT_TRUE(field == first + second || field == second + first)
            << command << ": the field holds " << field;
    }
}

std::string desktopName(const ::testing::TestParamInfo<DesktopKind>& desktop) {
    switch (desktop.param) {
        case DesktopKind::x11:
            return "X11";
        case DesktopKind::sway:
            return "Sway";
        case DesktopKind::mutter:
            return "Mutter";
        case DesktopKind::kwin:
            return "Kwin";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Desktops, StoppedRuns,
                         ::testing::Values(DesktopKind::x11, DesktopKind::sway, DesktopKind::mutter,
                                           DesktopKind::kwin),
                         desktopName);

}  // namespace
}  // namespace kiv::testing
