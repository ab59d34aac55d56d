// The helper's commands on GNOME's compositor (a headless mutter), natively on Wayland, that the
// text checks of the real applications do not cover: the application in front as the
// accessibility bus shows it, activation and clicks that have no door, the monitors' refusal, and
// the first key of every run's remote desktop session.

#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "KivMacHelper/text/base64.h"
#include "tests/wayland/support/desktop_commands.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

// Two test apps, the second in front. Each publishes its class as its name.
const CommandsDesktop mutterDesktop{DesktopKind::mutter, false, "kiv-left"};
using GnomeCommands = DesktopCommands<mutterDesktop>;

// The compositor tells no client which window is in front: the application whose window is
// active on the accessibility bus is. Activation has no door: it says so and changes nothing, and
// neither has a click a place it could be put exactly.
TEST_F(GnomeCommands, FrontmostIsTheActiveWindowsAndNothingElseMovesIt) {
    const ProcessResult front = helper(*desktop_, {"frontmost-app"});
    EXPECT_EQ(front.standardOutput, "{\n  \"name\" : \"kiv-right\"\n}\n");

    const ProcessResult activated = helper(*desktop_, {"activate-app", "--app-name", "kiv-left"});
    EXPECT_EQ(activated.exitStatus, 0) << activated.standardError;
    EXPECT_TRUE(has(activated, "\"activated\" : false")) << activated.standardOutput;

    const ProcessResult click = helper(*desktop_, {"click-point", "--x", "100", "--y", "100"});
    EXPECT_EQ(click.exitStatus, 1) << click.standardOutput;
    EXPECT_EQ(click.standardError, "error: mouse_event_unavailable\n");

    EXPECT_EQ(desktop_->activeWindowProcess(), right_->pid());
    EXPECT_EQ(helper(*desktop_, {"frontmost-app"}).standardOutput, front.standardOutput);
}

TEST_F(GnomeCommands, MonitorsAnswerUnavailableAtStart) {
    expectMonitorsUnavailable(*desktop_);
}

// Every run makes a remote desktop session of its own, whose keyboard comes to be with its first
// key, and on a seat without another keyboard the compositor's keymap is told only once it is
// there: every run of a one-character text must land, read from the app itself. A character that
// no key of the compositor's keymap carries is not typed: the text is pasted whole.
TEST_F(GnomeCommands, TheFirstKeyOfEverySessionLandsAndAnUntypableTextIsPastedWhole) {
    right_->focus("entry");
    right_->setText("", 0);
    desktop_->takeSeatKeyboardAway();
    std::string expected;
    for (int run = 0; run < 6; ++run) {
        const std::string character = run % 2 == 0 ? "x" : "Y";
        const ProcessResult typed =
            helper(*desktop_, {"type-text", "--text-base64", text::encodeBase64(character)});
        EXPECT_EQ(typed.exitStatus, 0) << typed.standardError;
        expected += character;
        EXPECT_EQ(waitFor([&] { return right_->state("entry").text; },
                          [&](const std::string& text) { return text == expected; }),
                  expected)
            << "run " << run;
    }
    const ProcessResult pasted =
        helper(*desktop_, {"type-text", "--text-base64", text::encodeBase64("ab\xc3\xa9")});
    EXPECT_EQ(pasted.exitStatus, 0) << pasted.standardError;
    EXPECT_TRUE(has(pasted, "\"key-event-paste-text\"")) << pasted.standardOutput;
    EXPECT_EQ(right_->command("sync"), "ok");
    EXPECT_EQ(right_->state("entry").text, expected + "ab\xc3\xa9");
}

TEST_F(GnomeCommands, CharactersOutsideTheKeymapArriveExact) {
    expectCharactersOutsideTheKeymapArrive(*desktop_, *right_);
}

}  // namespace
}  // namespace kiv::testing
