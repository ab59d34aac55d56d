// The helper on a real X desktop: our GTK test app, driven through accessibility, XTest and the
// clipboard, must end up holding exactly what the simulated desktop's field holds for the same
// request.

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KivMacHelper/platform/sim/desktop.h"
#include "KivMacHelper/text/characters.h"
#include "KivMacHelper/text/utf16.h"
#include "tests/support/process.h"
#include "tests/support/run_helper.h"
#include "tests/x11/support/private_desktop.h"
#include "tests/x11/support/simulated_result.h"

// Xlib last: its macros (None, Status, Bool, ...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kiv::testing {
namespace {

using Arguments = std::vector<std::string>;

// Texts every command is tried with: accented, CJK, emoji with a skin tone, a flag, a combining
// mark, and a joined family.
const std::vector<std::string> mixedTexts = {"plain ascii",
                                             "héllo wörld",
                                             "日本語のテキスト",
                                             "ok 👍🏽 done",
                                             "🇫🇷 and 🇯🇵",
                                             "e\u0301 combining",
                                             "family 👩‍👩‍👧 here"};

class RealDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Network clients too: the server knows no process for them.
        desktop_ = std::make_unique<PrivateDesktop>(true);
        terminal_ = desktop_->startApp({"--class", "lxterminal"});
        app_ = desktop_->startApp();
        // Accessibility is switched on the way a host asks for it.
        const ProcessResult granted = desktop_->run({KIV_HELPER_PATH, "request-accessibility"});
        ready_ = granted.standardOutput.find("\"granted\" : true") != std::string::npos;
        setUpReport_ = granted.standardOutput + granted.standardError;
    }
    // A desktop that did not come up fails every test instead of skipping it.
    void SetUp() override { ASSERT_TRUE(ready_) << "accessibility not granted: " << setUpReport_; }
    static void TearDownTestSuite() {
        app_.reset();
        terminal_.reset();
        desktop_.reset();
    }

    static PrivateDesktop& desktop() { return *desktop_; }

    // Brings `app` to the front with `widget` focused and holding `text`, the caret at its end.
    static PrivateDesktop::App& prepare(PrivateDesktop::App& app, const std::string& widget,
                                        const std::string& text) {
        const std::string name = &app == terminal_.get() ? "lxterminal" : "kiv-test-app";
        helper({"activate-app", "--app-name", name});
        app.focus(widget);
        app.setText(text, static_cast<int>(codePoints(text)));
        return app;
    }

    static ProcessResult helper(const Arguments& arguments) {
        Arguments argv = {KIV_HELPER_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return desktop().run(argv);
    }

    // The app's text once it has handled everything sent to it; a paste arrives a little later
    // than its keys, so a text that still differs is asked for again a few times.
    static std::string settledText(PrivateDesktop::App& app, const std::string& widget,
                                   const std::string& expected) {
        std::string text;
        for (int attempt = 0; attempt < 50; ++attempt) {
            app.command("sync");
            text = app.state(widget).text;
            if (text == expected) {
                break;
            }
        }
        return text;
    }

    // What xprop shows of the active window's `properties`, once `done` holds for it or `program`
    // has exited, or after five seconds; empty without an active window.
    static std::string activeWindowProperties(const Arguments& properties,
                                              const PrivateDesktop::Program& program,
                                              const std::function<bool(const std::string&)>& done) {
        std::string shown;
        for (int attempt = 0; attempt < 250 && program.running(); ++attempt) {
            const std::string root =
                desktop().run({"xprop", "-root", "_NET_ACTIVE_WINDOW"}).standardOutput;
            const auto at = root.find("# ");
            shown.clear();
            if (at != std::string::npos) {
                Arguments argv = {"xprop", "-id",
                                  root.substr(at + 2, root.find_first_of(",\n", at) - at - 2)};
                argv.insert(argv.end(), properties.begin(), properties.end());
                shown = desktop().run(argv).standardOutput;
            }
            if (done(shown)) {
                break;
            }
            ::poll(nullptr, 0, 20);
        }
        return shown;
    }

    static std::size_t codePoints(const std::string& text) {
        std::size_t count = 0;
        for (const char byte : text) {
            count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
        }
        return count;
    }

    static std::unique_ptr<PrivateDesktop> desktop_;
    static std::unique_ptr<PrivateDesktop::App> app_;
    static std::unique_ptr<PrivateDesktop::App> terminal_;
    static inline bool ready_ = false;
    static inline std::string setUpReport_;
};

std::unique_ptr<PrivateDesktop> RealDesktop::desktop_;
std::unique_ptr<PrivateDesktop::App> RealDesktop::app_;
std::unique_ptr<PrivateDesktop::App> RealDesktop::terminal_;

struct TextCommand {
    std::string name;
    std::function<Arguments(const std::string& text)> arguments;
};

std::vector<TextCommand> insertingCommands() {
    return {
        {"type-text",
         [](const std::string& t) {
             return Arguments{"type-text", "--text-base64", base64(t)};
         }},
        {"paste-text",
         [](const std::string& t) {
             return Arguments{"paste-text", "--text-base64", base64(t)};
         }},
        {"insert-text",
         [](const std::string& t) {
             return Arguments{"insert-text", "--text-base64", base64(t)};
         }},
    };
}

TEST_F(RealDesktop, InsertingCommandsTypeEveryTextIntact) {
    for (const std::string widget : {"entry", "textview"}) {
        for (const auto& command : insertingCommands()) {
            for (const std::string& text : mixedTexts) {
                const std::string before = "start: ";
                PrivateDesktop::App& app = prepare(*app_, widget, before);
                const Arguments arguments = command.arguments(text);
                const ProcessResult run = helper(arguments);
                ASSERT_EQ(run.exitStatus, 0) << run.standardError;
                const std::string expected =
                    simulatedResult(before, arguments, "kiv-test-app", "kiv-test-app");
                EXPECT_EQ(expected, before + text);
                EXPECT_EQ(settledText(app, widget, expected), expected)
                    << command.name << " into " << widget << ": " << text;
            }
        }
    }
}

struct Correction {
    std::string previous;
    std::string next;
};

// Corrections that exercise one span, several spans, deletions only, a change at the very start
// and characters made of several code points.
const std::vector<Correction> corrections = {
    {"hello world", "hello there"},
    {"the quick brown fox", "a quick brown cat"},
    {"one two three four", "one 2 three 4"},
    {"remove the last words please", "remove the last"},
    {"caf\u00e9 au lait", "cafe\u0301 au lait!"},
    {"thumbs 👍 up 🇫🇷", "thumbs 👍🏽 up 🇯🇵"},
    {"日本語のテキスト", "日本語の文章です"},
    {"family 👩‍👩‍👧 here", "family 👩‍👩‍👦 there"},
};

Arguments correctionArguments(const std::string& command, const Correction& c) {
    return {command, "--previous-text-base64", base64(c.previous), "--next-text-base64",
            base64(c.next)};
}

TEST_F(RealDesktop, CorrectionsLeaveTheFieldAsTheSimulatedOne) {
    for (const std::string command :
         {"apply-text-diff", "apply-paste-diff", "apply-text-multi-patch"}) {
        for (const std::string widget : {"entry", "textview"}) {
            for (const Correction& c : corrections) {
                PrivateDesktop::App& app = prepare(*app_, widget, c.previous);
                const Arguments arguments = correctionArguments(command, c);
                const ProcessResult run = helper(arguments);
                ASSERT_EQ(run.exitStatus, 0) << run.standardError;
                const std::string expected =
                    simulatedResult(c.previous, arguments, "kiv-test-app", "kiv-test-app");
                EXPECT_TRUE(text::canonicallyEqual(expected, c.next)) << expected;
                EXPECT_EQ(settledText(app, widget, expected), expected)
                    << command << " in " << widget << ": " << c.previous << " -> " << c.next << "\n"
                    << run.standardOutput << run.standardError;
            }
        }
    }
}

TEST_F(RealDesktop, MultiPatchUsesTheAccessibilityCursorInTextFields) {
    const Correction c{"A long note written earlier: hello there",
                       "A long note written later: hallo there"};
    PrivateDesktop::App& app = prepare(*app_, "textview", c.previous);
    const ProcessResult run = helper(correctionArguments("apply-text-multi-patch", c));
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardOutput.find("\"mode\" : \"key-event-multi-patch-ax\""), std::string::npos)
        << run.standardOutput;
    EXPECT_EQ(settledText(app, "textview", c.next), c.next);
    // The caret is back at the end, so the next correction of the same text lands right.
    const Correction again{c.next, "A short note written later: hallo there!"};
    ASSERT_EQ(helper(correctionArguments("apply-text-multi-patch", again)).exitStatus, 0);
    EXPECT_EQ(settledText(app, "textview", again.next), again.next);
}

// Each strategy of apply-text-multi-patch, chosen by what accessibility may do in the field.
TEST_F(RealDesktop, EveryCorrectionStrategyLeavesTheFieldAsTheSimulatedOne) {
    struct Strategy {
        std::string widget;
        std::string mode;
        std::function<void(platform::sim::Focus&)> shape;
    };
    const std::vector<Strategy> strategies = {
        {"entry", "key-event-multi-patch-ax", {}},
        {"clickonly", "key-event-multi-patch-ax-click",
         [](platform::sim::Focus& focus) { focus.settable = {}; }},
        {"keysonly", "key-event-multi-patch-keynav",
         [](platform::sim::Focus& focus) {
             focus.settable = {};
             focus.boundsForRange = false;
         }},
    };
    for (const Strategy& strategy : strategies) {
        for (const Correction& c : corrections) {
            PrivateDesktop::App& app = prepare(*app_, strategy.widget, c.previous);
            const Arguments arguments = correctionArguments("apply-text-multi-patch", c);
            const ProcessResult run = helper(arguments);
            ASSERT_EQ(run.exitStatus, 0) << run.standardError;
            const std::string expected = simulatedResult(c.previous, arguments, "kiv-test-app",
                                                         "kiv-test-app", strategy.shape);
            EXPECT_EQ(settledText(app, strategy.widget, expected), expected)
                << strategy.widget << ": " << c.previous << " -> " << c.next << "\n"
                << run.standardError;
            // Changes that leave the first character alone take the strategy itself.
            if (c.previous.front() == c.next.front()) {
                EXPECT_NE(run.standardOutput.find("\"mode\" : \"" + strategy.mode + "\""),
                          std::string::npos)
                    << strategy.widget << ": " << run.standardOutput;
            }
        }
    }
}

TEST_F(RealDesktop, TerminalsGetThePasteShortcutOfTerminals) {
    for (const Correction& c : corrections) {
        for (const std::string command : {"apply-text-diff", "apply-text-multi-patch"}) {
            PrivateDesktop::App& terminal = prepare(*terminal_, "terminal", c.previous);
            const Arguments arguments = correctionArguments(command, c);
            const ProcessResult run = helper(arguments);
            ASSERT_EQ(run.exitStatus, 0) << run.standardError;
            EXPECT_NE(
                run.standardError.find("terminal-safe-paste-diff app=lxterminal bundle=lxterminal"),
                std::string::npos)
                << run.standardError;
            const std::string expected =
                simulatedResult(c.previous, arguments, "lxterminal", "lxterminal");
            EXPECT_EQ(settledText(terminal, "terminal", expected), expected)
                << command << ": " << c.previous << " -> " << c.next;
        }
    }
    // Control+V alone does nothing in a terminal: paste-text must use Control+Shift+V.
    PrivateDesktop::App& terminal = prepare(*terminal_, "terminal", "$ ");
    ASSERT_EQ(helper({"paste-text", "--text-base64", base64("echo 👍🏽")}).exitStatus, 0);
    EXPECT_EQ(settledText(terminal, "terminal", "$ echo 👍🏽"), "$ echo 👍🏽");
}

// While it lives, every key code the keyboard map leaves empty types something, so a character
// without a key of its own has no spare key left to borrow. The keys are emptied again at the end.
class SpareKeysTaken {
public:
    explicit SpareKeysTaken(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        if (!display_) {
            return;
        }
        int minKeycode = 0;
        int maxKeycode = 0;
        XDisplayKeycodes(display_.get(), &minKeycode, &maxKeycode);
        int perKeycode = 0;
        const std::unique_ptr<KeySym, decltype(&XFree)> table(
            XGetKeyboardMapping(display_.get(), static_cast<KeyCode>(minKeycode),
                                maxKeycode - minKeycode + 1, &perKeycode),
            XFree);
        for (int keycode = minKeycode; table && keycode <= maxKeycode; ++keycode) {
            const KeySym* syms = table.get() + (keycode - minKeycode) * perKeycode;
            if (std::all_of(syms, syms + perKeycode, [](KeySym sym) { return sym == NoSymbol; })) {
                taken_.push_back(static_cast<KeyCode>(keycode));
                setKey(taken_.back(), XK_VoidSymbol);
            }
        }
        XSync(display_.get(), False);
    }
    SpareKeysTaken(const SpareKeysTaken&) = delete;
    SpareKeysTaken& operator=(const SpareKeysTaken&) = delete;
    ~SpareKeysTaken() {
        for (const KeyCode keycode : taken_) {
            setKey(keycode, NoSymbol);
        }
        if (display_) {
            XSync(display_.get(), False);
        }
    }
    std::size_t count() const { return taken_.size(); }

private:
    void setKey(KeyCode keycode, KeySym keysym) {
        XChangeKeyboardMapping(display_.get(), keycode, 1, &keysym, 1);
    }

    struct Closer {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    std::unique_ptr<Display, Closer> display_;
    std::vector<KeyCode> taken_;
};

// A modifier key the user holds, pressed through XTEST on a connection of its own, as a
// push-to-talk key would be; let go by release() or at the end.
class HeldKey {
public:
    HeldKey(const std::string& display, KeySym keysym) : display_(XOpenDisplay(display.c_str())) {
        if (display_) {
            keycode_ = XKeysymToKeycode(display_.get(), keysym);
            XTestFakeKeyEvent(display_.get(), keycode_, True, CurrentTime);
            XSync(display_.get(), False);
        }
    }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;
    ~HeldKey() { release(); }
    bool held() const { return display_ && keycode_ != 0; }
    void release() {
        if (held()) {
            XTestFakeKeyEvent(display_.get(), keycode_, False, CurrentTime);
            XSync(display_.get(), False);
            keycode_ = 0;
        }
    }

private:
    struct Closer {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    std::unique_ptr<Display, Closer> display_;
    KeyCode keycode_ = 0;
};

// Control or Shift held as the run starts and let go 150 ms later: Control with the keys would
// select all, delete words or open things; Shift would type capitals. Every command that posts
// keys waits, and the field reads exactly the text asked for. Held on, the run is refused and the
// field untouched.
TEST_F(RealDesktop, AModifierHeldAtTheStartChangesNoKey) {
    const Correction c{"Note: I saw a cat today", "Note: I saw the cats today"};
    struct Run {
        Arguments arguments;
        std::string before, after;
    };
    const std::vector<Run> runs = {
        {{"type-text", "--text-base64", base64("a cat, at last")},
         "Note: ",
         "Note: a cat, at last"},
        {{"paste-text", "--text-base64", base64("a cat, at last")},
         "Note: ",
         "Note: a cat, at last"},
        {correctionArguments("apply-text-diff", c), c.previous, c.next},
        {correctionArguments("apply-paste-diff", c), c.previous, c.next},
        {correctionArguments("apply-text-multi-patch", c), c.previous, c.next},
    };
    for (const KeySym modifier : {XK_Control_L, XK_Shift_L}) {
        for (const std::string widget : {"entry", "textview"}) {
            for (const Run& r : runs) {
                SCOPED_TRACE(r.arguments[0] + " in " + widget + " with " +
                             XKeysymToString(modifier));
                PrivateDesktop::App& app = prepare(*app_, widget, r.before);
                HeldKey key(desktop().display(), modifier);
                ASSERT_TRUE(key.held());
                Arguments argv = {KIV_HELPER_PATH};
                argv.insert(argv.end(), r.arguments.begin(), r.arguments.end());
                const auto running = desktop().start(argv);
                ::poll(nullptr, 0, 150);
                key.release();
                const ProcessResult run = running->wait();
                EXPECT_EQ(run.exitStatus, 0) << run.standardError;
                EXPECT_NE(run.standardOutput.find("\"modifierWaitMs\""), std::string::npos)
                    << run.standardOutput;
                EXPECT_EQ(settledText(app, widget, r.after), r.after) << run.standardError;
            }
        }
    }

    PrivateDesktop::App& app = prepare(*app_, "entry", "Note: ");
    HeldKey key(desktop().display(), XK_Control_L);
    const ProcessResult run = helper({"type-text", "--text-base64", base64("a cat")});
    key.release();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError, "error: keyboard_event_unavailable\n");
    EXPECT_EQ(settledText(app, "entry", "Note: "), "Note: ");
}

TEST_F(RealDesktop, ACharacterNoKeyCanTypeFailsTheTypingWithoutSkippingIt) {
    const std::string before = "start: ";
    const std::string text = "ok \u0436 done";  // no key types the Cyrillic letter
    PrivateDesktop::App& app = prepare(*app_, "entry", before);
    {
        const SpareKeysTaken taken(desktop().display());
        ASSERT_GT(taken.count(), 0U);
        const ProcessResult run = helper({"type-text", "--text-base64", base64(text)});
        EXPECT_EQ(run.exitStatus, 1) << run.standardOutput;
        EXPECT_TRUE(run.standardError.ends_with("error: keyboard_event_unavailable\n"))
            << run.standardError;
        // What came before the character stays typed, and nothing after it is.
        EXPECT_EQ(settledText(app, "entry", before + "ok "), before + "ok ");
    }
    // With the spare keys free again, the same text is typed whole.
    PrivateDesktop::App& again = prepare(*app_, "entry", before);
    const ProcessResult run = helper({"type-text", "--text-base64", base64(text)});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(settledText(again, "entry", before + text), before + text);
}

// A text holding U+0000 arrives by no way into a GTK field (typed, pasted or written, it was
// dropped, cut short or refused, after the text before it had gone in): every command refuses it
// before anything is sent, and the field keeps its text.
TEST_F(RealDesktop, ATextHoldingANulIsRefusedWithTheFieldUntouched) {
    const std::string before = "s:ab cd";
    const std::string next = "s:ab" + std::string(1, '\0') + "cd";
    const auto text = [&](const std::string& command) {
        return Arguments{command, "--text-base64", base64("ab" + std::string(1, '\0') + "cd")};
    };
    const auto correction = [&](const std::string& command) {
        return Arguments{command, "--previous-text-base64", base64(before), "--next-text-base64",
                         base64(next)};
    };
    const std::vector<std::pair<Arguments, std::string>> cases = {
        {text("type-text"), "keyboard_event_unavailable"},
        {text("paste-text"), "text_verification_failed"},
        {text("insert-text"), "set_value_failed"},
        {correction("apply-text-diff"), "keyboard_event_unavailable"},
        {correction("apply-paste-diff"), "text_verification_failed"},
        {correction("apply-text-multi-patch"), "text_verification_failed"},
    };
    for (const std::string widget : {"entry", "textview"}) {
        for (const auto& [arguments, reason] : cases) {
            SCOPED_TRACE(widget + " " + arguments[0]);
            PrivateDesktop::App& app = prepare(*app_, widget, before);
            const ProcessResult run = helper(arguments);
            EXPECT_EQ(run.exitStatus, 1) << run.standardOutput;
            EXPECT_TRUE(run.standardError.ends_with("error: " + reason + "\n"))
                << run.standardError;
            app.command("sync");
            const WidgetState state = app.state(widget);
            EXPECT_EQ(state.text, before);
            EXPECT_EQ(state.caret, static_cast<int>(before.size()));
        }
    }
}

// A point outside the screen (1280 by 800 here) is refused before anything is posted: the X server
// would take the pointer to the nearest edge and click there. The pointer stays where it was.
TEST_F(RealDesktop, ClickPointOutsideTheScreenPostsNothing) {
    struct Pointer {
        explicit Pointer(const std::string& name) : display(XOpenDisplay(name.c_str())) {}
        ~Pointer() {
            if (display != nullptr) {
                XCloseDisplay(display);
            }
        }
        void warp(int x, int y) const {
            XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
            XSync(display, False);
        }
        std::pair<int, int> at() const {
            Window root = 0;
            Window child = 0;
            int x = 0;
            int y = 0;
            int windowX = 0;
            int windowY = 0;
            unsigned int mask = 0;
            XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX,
                          &windowY, &mask);
            return {x, y};
        }
        Display* display;
    };
    const Pointer pointer(desktop().display());
    ASSERT_NE(pointer.display, nullptr);
    struct Case {
        std::string x;
        std::string y;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"1e300", "10", "mouse_event_unavailable"},
        {"-1e9", "10", "mouse_event_unavailable"},
        {"70000", "10", "mouse_event_unavailable"},
        {"10", "70000", "mouse_event_unavailable"},
        {"1280", "10", "mouse_event_unavailable"},
        {"10", "800", "mouse_event_unavailable"},
        {"-0.5", "10", "mouse_event_unavailable"},
        {"10", "-1e300", "mouse_event_unavailable"},
        {"nan", "10", "invalid --x"},
        {"10", "inf", "invalid --y"},
        {"-infinity", "10", "invalid --x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x + "," + c.y);
        pointer.warp(3, 4);
        const ProcessResult run = helper({"click-point", "--x", c.x, "--y", c.y});
        EXPECT_EQ(run.exitStatus, 1) << run.standardOutput;
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_TRUE(run.standardError.ends_with("error: " + c.error + "\n")) << run.standardError;
        EXPECT_EQ(pointer.at(), (std::pair{3, 4}));
    }
    // The last pixel is on the screen.
    const ProcessResult run = helper({"click-point", "--x", "1279", "--y", "799"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(pointer.at(), (std::pair{1279, 799}));
}

// The process that serves a pasted text after the run is the forked helper: its command line
// (which any user reads in /proc) keeps the sub-command and the flags, and neither it nor the
// environment holds the text, in base64 or plain.
TEST_F(RealDesktop, ThePasteboardHolderShowsNoText) {
    const std::string previous = "secret words one";
    const std::string next = "secret words two";
    const std::vector<std::pair<Arguments, std::vector<std::string>>> runs = {
        {{"paste-text", "--text-base64", base64(previous)}, {previous}},
        {{"apply-paste-diff", "--previous-text-base64", base64(previous), "--next-text-base64",
          base64(next)},
         {previous, next}},
    };
    const auto environment = desktop().environment();
    const auto ours = std::find_if(environment.begin(), environment.end(), [](const auto& entry) {
        return entry.starts_with("XDG_RUNTIME_DIR=");
    });
    ASSERT_NE(ours, environment.end());
    for (const auto& [arguments, texts] : runs) {
        SCOPED_TRACE(arguments[0]);
        PrivateDesktop::App& app =
            prepare(*app_, "entry", arguments[0] == "paste-text" ? "" : previous);
        const ProcessResult run = helper(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_EQ(settledText(app, "entry", texts.back()), texts.back());
        const auto holders = processImages(KIV_HELPER_PATH, *ours);
        ASSERT_FALSE(holders.empty());
        for (const ProcessImage& holder : holders) {
            EXPECT_NE(holder.commandLine.find(std::string(1, '\0') + arguments[0] +
                                              std::string(1, '\0') + arguments[1]),
                      std::string::npos);
            for (const std::string& text : texts) {
                for (const std::string& shown : {text, base64(text)}) {
                    EXPECT_EQ(holder.commandLine.find(shown), std::string::npos) << holder.pid;
                    EXPECT_EQ(holder.environment.find(shown), std::string::npos) << holder.pid;
                }
            }
        }
    }
}

TEST_F(RealDesktop, ActivateAppBringsTheNamedWindowToTheFront) {
    for (const auto& [name, front] : std::vector<std::pair<std::string, std::string>>{
             {"lxterminal", "\"name\" : \"lxterminal\""},
             {"KIV-TEST-APP", "\"name\" : \"kiv-test-app\""}}) {
        const ProcessResult run = helper({"activate-app", "--app-name", name});
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_NE(run.standardOutput.find("\"activated\" : true"), std::string::npos);
        const ProcessResult frontmost = helper({"frontmost-app"});
        EXPECT_NE(frontmost.standardOutput.find(front), std::string::npos)
            << frontmost.standardOutput;
    }
    const ProcessResult missing = helper({"activate-app", "--app-name", "no such app"});
    EXPECT_NE(missing.standardOutput.find("app-not-found"), std::string::npos);
}

// Xt programs set no _NET_WM_PID: their process is the one the X server knows for their
// connection. Over TCP it knows none, and the window in front is still named by its WM_CLASS,
// but nothing can activate a process that is not known.
TEST_F(RealDesktop, WindowsWithoutAProcessIdAreNamedByTheirClass) {
    struct Case {
        std::string instance;  // of WM_CLASS, given with -name
        bool overNetwork = false;
        bool activated = false;
    };
    for (const auto& [instance, overNetwork, activated] :
         std::vector<Case>{{"local-message", false, true}, {"remote-message", true, false}}) {
        SCOPED_TRACE(instance);
        const auto program = desktop().startProgram(
            instance,
            {"xmessage", "-display", overNetwork ? desktop().networkDisplay() : desktop().display(),
             "-name", instance, "no process id"});
        const std::string classLine = "WM_CLASS(STRING) = \"" + instance + "\", \"Xmessage\"";
        const auto inFront = [&](const std::string& shown) {
            return shown.find(classLine) != std::string::npos;
        };
        const std::string shown =
            activeWindowProperties({"WM_CLASS", "_NET_WM_PID"}, *program, inFront);
        ASSERT_TRUE(inFront(shown)) << shown << program->log();
        // Else this case would not be the one it is meant to be.
        ASSERT_EQ(shown.find("_NET_WM_PID("), std::string::npos) << shown;

        EXPECT_EQ(
            helper({"frontmost-app"}).standardOutput,
            "{\n  \"bundleIdentifier\" : \"" + instance + "\",\n  \"name\" : \"Xmessage\"\n}\n");
        ASSERT_EQ(helper({"activate-app", "--app-name", "kiv-test-app"}).exitStatus, 0);
        const ProcessResult activation = helper({"activate-app", "--app-name", "xmessage"});
        EXPECT_EQ(activation.standardOutput.find("\"activated\" : true") != std::string::npos,
                  activated)
            << activation.standardOutput;
        if (activated) {
            EXPECT_TRUE(inFront(activeWindowProperties({"WM_CLASS"}, *program, inFront)));
        }
    }
}

TEST_F(RealDesktop, ClickPointMovesTheCaretAndTheFocusPointFindsIt) {
    PrivateDesktop::App& app = prepare(*app_, "entry", "hello world");
    const ProcessResult point = helper({"focused-element-point"});
    ASSERT_EQ(point.exitStatus, 0) << point.standardError;
    EXPECT_NE(point.standardOutput.find("\"anchorKind\" : \"caret\""), std::string::npos)
        << point.standardOutput;
    EXPECT_NE(point.standardOutput.find("\"textFocusState\" : \"focused\""), std::string::npos);
    // The caret sits after the text; a click left of it, on the same line, moves it back.
    const auto number = [&](const std::string& key) {
        const auto at = point.standardOutput.find("\"" + key + "\" : ");
        return std::stod(point.standardOutput.substr(at + key.size() + 5));
    };
    const double caretX = number("x");
    const double caretY = number("y");
    EXPECT_GT(caretX, 0);
    const ProcessResult click =
        helper({"click-point", "--x", std::to_string(caretX - 40), "--y", std::to_string(caretY)});
    ASSERT_EQ(click.exitStatus, 0) << click.standardError;
    app.command("sync");
    const WidgetState state = app.state("entry");
    EXPECT_EQ(state.text, "hello world");
    EXPECT_LT(state.caret, 11);
    EXPECT_GT(state.caret, 0);
}

TEST_F(RealDesktop, AnyKeyMonitorSeesKeysAndClicks) {
    prepare(*app_, "entry", "");
    std::vector<std::string> argv = {KIV_HELPER_PATH, "any-key-monitor"};
    RunningProcess monitor(argv, desktop().environment());
    // The monitor listens once its tap is installed; a key typed until then may be missed, so
    // keys are typed until one is seen.
    std::string seen;
    for (int attempt = 0; attempt < 20 && seen.find("ANY_KEY") == std::string::npos; ++attempt) {
        desktop().pressKeys("a");
        seen = monitor.readOutputLines(1, 500);
    }
    EXPECT_NE(seen.find("ANY_KEY\n"), std::string::npos);
    ASSERT_EQ(helper({"click-point", "--x", "5", "--y", "5"}).exitStatus, 0);
    seen = monitor.readOutputLines(seen.size() - seen.find_last_of('\n') + 2, 2000);
    EXPECT_NE(seen.find("MOUSE_DOWN\n"), std::string::npos) << seen;
    // Shift alone is a change of modifiers, not a key.
    const std::size_t lines = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), '\n'));
    desktop().pressKeys("Shift_L");
    desktop().pressKeys("b");
    seen = monitor.readOutputLines(lines + 1, 2000);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), static_cast<long>(lines + 1)) << seen;
    monitor.kill();
}

TEST_F(RealDesktop, FnMonitorIsUnavailableWithoutAnFnKey) {
    const ProcessResult run = helper({"fn-monitor"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError, "error: fn_monitor_unavailable\n");
}

TEST_F(RealDesktop, PermissionAndFrontmostApplication) {
    prepare(*app_, "entry", "");
    const ProcessResult run = helper({"permission-status"});
    ASSERT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput,
              "{\n  \"accessibilityTrusted\" : true,\n  \"frontmostApp\" : {\n"
              "    \"bundleIdentifier\" : \"kiv-test-app\",\n    \"name\" : \"kiv-test-app\"\n"
              "  }\n}\n");
}

}  // namespace
}  // namespace kiv::testing
