// The helper's commands on a virtual KWin (KDE) that the text checks of the real applications do
// not cover: the application in front and activation against KWin's own word, a click landing
// where asked, the monitors' refusal, and what a helper KWin does not trust gets.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/text/base64.h"
#include "tests/wayland/support/desktop_commands.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

using Frame = std::array<int, 4>;

// How far (x, y) lies inside `frame`: its distance to the nearest edge, negative outside.
int depth(const Frame& frame, int x, int y) {
    return std::min(
        {x - frame[0], y - frame[1], frame[0] + frame[2] - 1 - x, frame[1] + frame[3] - 1 - y});
}

// The point of `frame` outside `other` farthest from both their edges (KWin cascades new windows
// over each other), when it lies at least 8 pixels from them.
std::optional<std::array<int, 2>> pointOnlyIn(const Frame& frame, const Frame& other) {
    std::optional<std::array<int, 2>> best;
    int bestDepth = 8;
    for (int y = frame[1]; y < frame[1] + frame[3]; y += 2) {
        for (int x = frame[0]; x < frame[0] + frame[2]; x += 2) {
            const int margin = std::min(depth(frame, x, y), -depth(other, x, y));
            if (margin >= bestDepth) {
                best = std::array<int, 2>{x, y};
                bestDepth = margin;
            }
        }
    }
    return best;
}

// Two test apps as KWin places them, the second in front; one desktop for the suite, as KWin's
// start is the slowest part.
const CommandsDesktop kwinDesktop{DesktopKind::kwin, true, "org.kiv.Left"};

class KwinCommands : public DesktopCommands<kwinDesktop> {
protected:
    // Brings `app` to the front through the helper; its frame as KWin tells it.
    Frame activate(const PrivateDesktop::App& app, const std::string& name) {
        const ProcessResult activated = helper(*desktop_, {"activate-app", "--app-name", name});
        EXPECT_TRUE(has(activated, "\"activated\" : true"))
            << activated.standardOutput << activated.standardError;
        EXPECT_EQ(waitFor([&] { return desktop_->activeWindowProcess(); },
                          [&](int pid) { return pid == app.pid(); }),
                  app.pid());
        return desktop_->activeWindowFrame().value_or(Frame{});
    }
};

TEST_F(KwinCommands, FrontmostAndActivationAgreeWithKwin) {
    struct Case {
        PrivateDesktop::App* app;
        std::string name;
        std::string identifier;
    };
    for (const Case& c :
         {Case{right_.get(), "kiv-right", "kiv-right"}, Case{left_.get(), "Left", "org.kiv.Left"},
          Case{right_.get(), "kiv-right", "kiv-right"}}) {
        SCOPED_TRACE(c.name);
        activate(*c.app, c.name);
        const ProcessResult front = helper(*desktop_, {"frontmost-app"});
        EXPECT_TRUE(has(front, "\"name\" : \"" + c.name + "\"")) << front.standardOutput;
        EXPECT_TRUE(has(front, "\"bundleIdentifier\" : \"" + c.identifier + "\""))
            << front.standardOutput;
    }
    const ProcessResult missing = helper(*desktop_, {"activate-app", "--app-name", "nothing-here"});
    EXPECT_FALSE(has(missing, "\"activated\" : true")) << missing.standardOutput;
    EXPECT_EQ(desktop_->activeWindowProcess(), right_->pid());
}

// A click on the part of a window that the other does not cover brings it to the front; a point
// outside the output clicks nothing.
TEST_F(KwinCommands, ClickPointLandsWhereAsked) {
    const Frame left = activate(*left_, "Left");
    const Frame right = activate(*right_, "kiv-right");
    const auto onLeft = pointOnlyIn(left, right);
    const auto onRight = pointOnlyIn(right, left);
    ASSERT_TRUE(onLeft && onRight) << "KWin placed one window over the other";
    const auto clickAndExpectFront = [](std::array<int, 2> point, const PrivateDesktop::App& app) {
        SCOPED_TRACE(std::to_string(point[0]) + ", " + std::to_string(point[1]));
        const ProcessResult click = helper(
            *desktop_,
            {"click-point", "--x", std::to_string(point[0]), "--y", std::to_string(point[1])});
        EXPECT_EQ(click.exitStatus, 0) << click.standardError;
        EXPECT_TRUE(has(click, "\"clicked\" : true")) << click.standardOutput;
        EXPECT_EQ(waitFor([&] { return desktop_->activeWindowProcess(); },
                          [&](int pid) { return pid == app.pid(); }),
                  app.pid());
    };
    clickAndExpectFront(*onLeft, *left_);
    clickAndExpectFront(*onRight, *right_);
    clickAndExpectFront(*onLeft, *left_);

    const ProcessResult outside = helper(*desktop_, {"click-point", "--x", "5000", "--y", "10"});
    EXPECT_EQ(outside.exitStatus, 1);
    EXPECT_EQ(outside.standardError, "error: mouse_event_unavailable\n");
    EXPECT_EQ(desktop_->activeWindowProcess(), left_->pid());
}

TEST_F(KwinCommands, MonitorsAnswerUnavailable) {
    expectMonitorsUnavailable(*desktop_);
}

// A copy of the built helper in a folder of its own, with the modules it loads beside it: the
// same executable under a path no desktop entry names.
std::string untrustedCopy(const PrivateDesktop& desktop) {
    const std::filesystem::path built(KIV_HELPER_PATH);
    const std::filesystem::path folder = desktop.directory() + "/untrusted";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(built, folder / built.filename(),
                               std::filesystem::copy_options::overwrite_existing);
    for (const auto& entry : std::filesystem::directory_iterator(built.parent_path())) {
        const auto beside = folder / entry.path().filename();
        if (entry.path().extension() == ".so" && !std::filesystem::exists(beside)) {
            std::filesystem::create_symlink(entry.path(), beside);
        }
    }
    return (folder / built.filename()).string();
}

// The helper its desktop entry names types; KWin gives neither keyboard nor pointer to the same
// executable under a path no entry names: typing and clicking are refused and the field stays as
// it was.
TEST_F(KwinCommands, OnlyTheHelperADesktopEntryNamesTypesAndClicks) {
    right_->focus("entry");
    right_->setText("", 0);
    const ProcessResult typed =
        helper(*desktop_, {"type-text", "--text-base64", text::encodeBase64("trusted")});
    EXPECT_EQ(typed.exitStatus, 0) << typed.standardError;
    EXPECT_EQ(waitFor([&] { return right_->state("entry").text; },
                      [](const std::string& text) { return text == "trusted"; }),
              "trusted");

    const std::string copy = untrustedCopy(*desktop_);
    const ProcessResult refused =
        run(*desktop_, copy, {"type-text", "--text-base64", text::encodeBase64(" nope")});
    EXPECT_EQ(refused.exitStatus, 1) << refused.standardOutput;
    EXPECT_EQ(refused.standardError, "error: keyboard_event_unavailable\n");
    const ProcessResult click = run(*desktop_, copy, {"click-point", "--x", "10", "--y", "10"});
    EXPECT_EQ(click.exitStatus, 1) << click.standardOutput;
    EXPECT_EQ(click.standardError, "error: mouse_event_unavailable\n");
    EXPECT_EQ(right_->state("entry").text, "trusted");
}

// The application in front goes mid-typing, closed or killed: the keyboard passes to the window
// behind, which must not receive the rest of the text.
TEST_F(KwinCommands, TypingStopsWhenTheWindowInFrontGoes) {
    for (const Departure departure : {Departure::closesItself, Departure::killed}) {
        SCOPED_TRACE(departure == Departure::closesItself ? "closes itself" : "killed");
        if (!right_) {
            right_ = desktop_->startApp({"--class", "kiv-right"});
        }
        expectTypingStopsWhenTheFrontGoes(*desktop_, right_, *left_, departure);
    }
}

TEST_F(KwinCommands, CharactersOutsideTheKeymapArriveExact) {
    expectCharactersOutsideTheKeymapArrive(*desktop_, *right_);
}

// KWin with a German layout: what its third level carries (AltGr) is typed with the level shift
// the layout binds, not pasted; the letters it swaps with a US layout land as typed.
TEST(KwinGermanKeyboard, AltGrCharactersAreTyped) {
    PrivateDesktop desktop(DesktopKind::kwin, std::string("de"));
    const auto app = desktop.startApp({"--class", "kiv-right"});
    ASSERT_EQ(helper(desktop, {"request-accessibility"}).exitStatus, 0);
    app->focus("entry");
    app->setText("", 0);
    std::string expected;
    for (const std::string piece : {"@", "{", "}", "[", "]", "|", "\\", "~", " yz ", "\u20ac"}) {
        SCOPED_TRACE(piece);
        const ProcessResult typed =
            helper(desktop, {"type-text", "--text-base64", text::encodeBase64(piece)});
        EXPECT_EQ(typed.exitStatus, 0) << typed.standardError;
        EXPECT_TRUE(has(typed, "\"key-event-type\"")) << typed.standardOutput;
        expected += piece;
        EXPECT_EQ(waitFor([&] { return app->state("entry").text; },
                          [&](const std::string& field) { return field == expected; }),
                  expected);
    }
    // Umlauts arrive exact, however the keymap KWin compiles carries them.
    const ProcessResult umlauts =
        helper(desktop, {"type-text", "--text-base64", text::encodeBase64(" \u00fc\u00df")});
    EXPECT_EQ(umlauts.exitStatus, 0) << umlauts.standardError;
    expected += " \u00fc\u00df";
    EXPECT_EQ(waitFor([&] { return app->state("entry").text; },
                      [&](const std::string& field) { return field == expected; }),
              expected);
}

}  // namespace
}  // namespace kiv::testing
