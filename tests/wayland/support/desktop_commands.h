#pragma once
// What the tests of the helper's commands on a private Wayland desktop share: their fixture of two
// test apps, waiting for what comes in its own time, running the helper or another program on the
// desktop, and looking into the record it answered. The test target defines KIV_HELPER_PATH, the
// built helper.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "KivMacHelper/text/base64.h"

#include "tests/x11/support/private_desktop.h"

#ifndef KIV_HELPER_PATH
#error "KIV_HELPER_PATH must name the built helper"
#endif

namespace kiv::testing {

// Calls `probe` until `done` holds for what it returns or about ten seconds pass; the last value.
// A safety net for what comes in its own time, not a measurement.
template <typename Probe, typename Done>
auto waitFor(Probe probe, Done done) {
    auto value = probe();
    for (int attempt = 0; attempt < 200 && !done(value); ++attempt) {
        ::poll(nullptr, 0, 50);
        value = probe();
    }
    return value;
}

inline ProcessResult run(const PrivateDesktop& desktop, const std::string& program,
                         const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return desktop.run(argv);
}

inline ProcessResult helper(const PrivateDesktop& desktop,
                            const std::vector<std::string>& arguments) {
    return run(desktop, KIV_HELPER_PATH, arguments);
}

inline bool has(const ProcessResult& result, const std::string& piece) {
    return result.standardOutput.find(piece) != std::string::npos;
}

// How a compositor's command tests start: on which desktop, whether one desktop serves the whole
// suite (where the compositor's start is the slow part) rather than a fresh one each test, and the
// class of the app behind (which names it where an app is named by its class).
struct CommandsDesktop {
    DesktopKind kind;
    bool oneForTheSuite;
    const char* behindClass;
};

// Two test apps on a private desktop of `setup`'s, the second (class kiv-right) in front.
template <const CommandsDesktop& setup>
class DesktopCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (setup.oneForTheSuite) {
            startDesktop();
        }
    }
    static void TearDownTestSuite() { desktop_.reset(); }

    void SetUp() override {
        if (!setup.oneForTheSuite) {
            startDesktop();
        }
        ASSERT_TRUE(desktop_) << setUpError_;
        left_ = desktop_->startApp({"--class", setup.behindClass});
        right_ = desktop_->startApp({"--class", "kiv-right"});
        ASSERT_EQ(helper(*desktop_, {"request-accessibility"}).exitStatus, 0);
        ASSERT_EQ(waitFor([&] { return desktop_->activeWindowProcess(); },
                          [&](int pid) { return pid == right_->pid(); }),
                  right_->pid());
    }
    void TearDown() override {
        right_.reset();
        left_.reset();
        if (!setup.oneForTheSuite) {
            desktop_.reset();
        }
    }

    static inline std::unique_ptr<PrivateDesktop> desktop_;
    std::unique_ptr<PrivateDesktop::App> left_;
    std::unique_ptr<PrivateDesktop::App> right_;

private:
    static void startDesktop() {
        try {
            desktop_ = std::make_unique<PrivateDesktop>(setup.kind);
            std::cout << "desktop started in " << desktop_->startupTime().count() << " ms\n";
        } catch (const std::exception& error) {
            desktop_.reset();
            setUpError_ = error.what();
        }
    }

    static inline std::string setUpError_;
};

// An ordinary Wayland client sees no input but its own: both monitors refuse at start.
inline void expectMonitorsUnavailable(const PrivateDesktop& desktop) {
    for (const std::string monitor : {"any-key-monitor", "fn-monitor"}) {
        const ProcessResult result = helper(desktop, {monitor});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError,
                  "error: " + std::string(monitor == "fn-monitor" ? "fn" : "any_key") +
                      "_monitor_unavailable\n");
    }
}

// How the application in front goes while the helper types into it.
enum class Departure {
    closesItself,  // its window closes on the first key press, as an application quits on a key
    killed,        // its process is killed once keys arrive, as an application crashes
};

// `front` in front of `behind`, the entry of each focused; `front` goes while the helper types a
// long text into it (long enough that the helper, which sends faster than the application reads,
// is still typing then). The helper answers that it could not type, and `behind`, where the
// keyboard goes next, receives at most the one key that the compositor was already handling
// when the window went: the helper asks before each key and sends nothing more once it learns.
// `front` is gone afterwards.
inline void expectTypingStopsWhenTheFrontGoes(PrivateDesktop& desktop,
                                              std::unique_ptr<PrivateDesktop::App>& front,
                                              PrivateDesktop::App& behind, Departure departure) {
    behind.setText("", 0);
    front->focus("entry");
    front->setText("", 0);
    ASSERT_EQ(waitFor([&] { return desktop.activeWindowProcess(); },
                      [&](int pid) { return pid == front->pid(); }),
              front->pid());
    const int keysBehind = std::stoi(behind.command("keys"));
    std::string text;
    for (int line = 0; line < 50; ++line) {
        text += "the quick brown fox jumps over the lazy dog ";
    }
    const std::vector<std::string> typing = {KIV_HELPER_PATH, "type-text", "--text-base64",
                                             text::encodeBase64(text)};
    if (departure == Departure::closesItself) {
        ASSERT_EQ(front->command("close-after 1"), "ok");
        const ProcessResult typed = desktop.run(typing);
        EXPECT_EQ(typed.exitStatus, 1) << typed.standardOutput;
        EXPECT_EQ(typed.standardError, "error: keyboard_event_unavailable\n");
    } else {
        const auto run = desktop.startProgram("typing", typing);
        // A loaded compositor may drop a client that falls too far behind its keys: gone all the
        // same, and what counts is that nothing more reaches the window behind.
        const auto keysOfFront = [&] {
            try {
                return std::stoi(front->command("keys"));
            } catch (const std::runtime_error&) {
                return 1;
            }
        };
        waitFor(keysOfFront, [](int keys) { return keys > 0; });
        ASSERT_TRUE(::kill(front->pid(), SIGKILL) == 0 || errno == ESRCH);
        waitFor([&] { return run->running(); }, [](bool running) { return !running; });
        EXPECT_EQ(run->log(), "error: keyboard_event_unavailable\n");
    }
    front.reset();
    EXPECT_EQ(behind.command("sync"), "ok");
    EXPECT_LE(std::stoi(behind.command("keys")) - keysBehind, 1);
    EXPECT_LE(behind.state("entry").text.size(), 1U) << behind.state("entry").text;
}

// What the compositor's keymap lacks (accents on a US keymap, an emoji with its skin tone, CJK)
// arrives exact by the paste, typed or as a correction's new end, and answers in the paste's
// mode; what it has is still typed. Each text is read back from the app itself.
inline void expectCharactersOutsideTheKeymapArrive(const PrivateDesktop& desktop,
                                                   PrivateDesktop::App& app) {
    struct Case {
        std::string previous;  // empty: type-text
        std::string next;
        const char* mode;
    };
    const std::vector<Case> cases = {
        {"", "plain words", "\"key-event-type\""},
        {"", "Gr\u00fc\u00dfe, na\u00efve caf\u00e9", "\"key-event-paste-text\""},
        {"", "wave \U0001F44B\U0001F3FD \u4e2d\u6587 done", "\"key-event-paste-text\""},
        {"I saw the cat", "I saw the \u732b \U0001F44D\U0001F3FD", "\"key-event-paste-diff\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        app.focus("entry");
        app.setText(c.previous, static_cast<int>(c.previous.size()));
        const std::vector<std::string> arguments =
            c.previous.empty()
                ? std::vector<std::string>{"type-text", "--text-base64", text::encodeBase64(c.next)}
                : std::vector<std::string>{"apply-text-diff", "--previous-text-base64",
                                           text::encodeBase64(c.previous), "--next-text-base64",
                                           text::encodeBase64(c.next)};
        const ProcessResult result = helper(desktop, arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_TRUE(has(result, c.mode)) << result.standardOutput;
        EXPECT_EQ(waitFor([&] { return app.state("entry").text; },
                          [&](const std::string& text) { return text == c.next; }),
                  c.next);
    }
}

}  // namespace kiv::testing
