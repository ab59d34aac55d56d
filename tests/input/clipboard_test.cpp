/*
 * Checks how text is put on the pasteboard with its markers and how the paste shortcut is posted,
 * both against a simulated desktop. Each test fills in a Desktop, wraps it in a SimulatedDesktop
 * and hands the resulting platform to the code under test. The wrapper acts on that same Desktop,
 * so the timeline shows the order of the calls and the Desktop shows what they left behind.
 */
#include "KivMacHelper/input/clipboard.h"

#include <gtest/gtest.h>

#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "KivMacHelper/report/helper_failure.h"
#include "tests/support/answer.h"
#include "tests/support/timeline_text.h"

namespace kiv::input {
namespace {

using Lines = std::vector<std::string>;
using platform::sim::PasteboardEntry;

TEST(TransientClipboard, ReplacesThePasteboardWithAMarkedItem) {
    for (const bool hasBundleIdentifier : {true, false}) {
        platform::sim::Desktop desktop;
        desktop.pasteboard = {{"public.html", "<b>old</b>", false}};
        if (!hasBundleIdentifier) {
            desktop.helperBundleIdentifier.reset();
        }
        platform::sim::SimulatedDesktop simulated(desktop);
        auto platform = simulated.platform();
        writeTransientClipboardText(platform, "");

        // Clearing has to come first, or the old HTML entry would stay beside the new text. Empty
        // text still gets its string entry and its markers.
        Lines expected = {"pasteboard clear", "pasteboard string public.utf8-plain-text="};
        std::vector<PasteboardEntry> held = {{"public.utf8-plain-text", "", false}};
        // Without a bundle identifier the source entry is left out, not written empty.
        if (hasBundleIdentifier) {
            expected.push_back("pasteboard string org.nspasteboard.source=com.example.kiv");
            held.push_back({"org.nspasteboard.source", "com.example.kiv", false});
        }
        expected.push_back("pasteboard data org.nspasteboard.TransientType (0 bytes)");
        // The last member is true for an entry written as data and false for one written as a
        // string.
        held.push_back({"org.nspasteboard.TransientType", "", true});
        EXPECT_EQ(testing::describe(simulated.timeline()), expected);
        EXPECT_EQ(desktop.pasteboard, held);
    }
}

TEST(PasteShortcut, PostsCommandVThenSendsTheRecord) {
    platform::sim::Desktop desktop;
    platform::sim::SimulatedDesktop simulated(desktop);
    auto platform = simulated.platform();
    auto answer = testing::answerTo(simulated);
    postPasteShortcut(platform, answer, "key-event-paste", 0, 0, 12);
    EXPECT_EQ(
        testing::describe(simulated.timeline()),
        (Lines{"key 55 down flags=0x100000 source=1", "key 9 down flags=0x100000 source=1",
               "key 9 up flags=0x100000 source=1", "key 55 up source=1", "stdout", "stdout"}));
    EXPECT_EQ(simulated.standardOutput(),
              "{\n  \"deletedCount\" : 0,\n  \"inserted\" : true,\n  \"insertedCount\" : 0,\n"
              "  \"mode\" : \"key-event-paste\",\n  \"modifierWaitMs\" : 12\n}\n");
}

TEST(PasteShortcut, FailsBeforePostingAnything) {
    // The shortcut takes four events. With 3 created only the last is lacking, and still nothing
    // may be posted: all four must exist before the first goes out, or Command could go down with
    // no release to follow.
    for (const std::int64_t created : {0, 1, 3}) {
        platform::sim::Desktop desktop;
        desktop.faults.keyboardEventsBeforeFailure = created;
        platform::sim::SimulatedDesktop simulated(desktop);
        auto platform = simulated.platform();
        auto answer = testing::answerTo(simulated);
        EXPECT_THROW(postPasteShortcut(platform, answer, "m", 0, 0, std::nullopt),
                     report::HelperFailure);
        EXPECT_TRUE(simulated.timeline().empty());
        EXPECT_FALSE(answer.recordSent());
    }
}

}  // namespace
}  // namespace kiv::input
