// The application in front closes while the helper types, pastes or corrects in it, with another
// window behind it that the window manager brings to the front: the run must answer an error, and
// the window behind must receive nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/run_helper.h"
#include "tests/x11/support/app_session.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

class VanishedWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop_ = std::make_unique<PrivateDesktop>();
        behind_ = desktop_->startApp();
        const ProcessResult granted = desktop_->run({KIV_HELPER_PATH, "request-accessibility"});
        ready_ = granted.standardOutput.find("\"granted\" : true") != std::string::npos;
        setUpReport_ = granted.standardOutput + granted.standardError;
    }
    void SetUp() override { ASSERT_TRUE(ready_) << "accessibility not granted: " << setUpReport_; }
    static void TearDownTestSuite() {
        behind_.reset();
        desktop_.reset();
    }

    static std::unique_ptr<PrivateDesktop> desktop_;
    static std::unique_ptr<PrivateDesktop::App> behind_;
    static inline bool ready_ = false;
    static inline std::string setUpReport_;
};

std::unique_ptr<PrivateDesktop> VanishedWindow::desktop_;
std::unique_ptr<PrivateDesktop::App> VanishedWindow::behind_;

std::string longText() {
    std::string text;
    for (int word = 0; text.size() < 400; ++word) {
        text += "w\u00f6rd" + std::to_string(word) + " ";
    }
    return text;
}

TEST_F(VanishedWindow, ARunWhoseWindowClosesAnswersAnErrorAndTheWindowBehindGetsNothing) {
    const std::string sentence =
        "a sentence written earlier with a word near its start and many words after it";
    const std::string corrected =
        "a sentence written earlier with a term near its start and many words after it";
    struct Case {
        std::string label;
        std::string widget;
        std::string text;  // what the front window's field holds, the caret at its end
        std::vector<std::string> arguments;
        int closeAfterKeys;
    };
    const std::vector<Case> cases = {
        {"typing a long text", "entry", "", {"type-text", "--text-base64", base64(longText())}, 40},
        {"typing for the application named",
         "textview",
         "",
         {"type-text", "--text-base64", base64(longText()), "--require-frontmost-app", "kiv-front"},
         40},
        {"a paste", "entry", "", {"paste-text", "--text-base64", base64(longText())}, 1},
        {"an arrow-key correction",
         "keysonly",
         sentence,
         {"apply-text-multi-patch", "--previous-text-base64", base64(sentence),
          "--next-text-base64", base64(corrected)},
         10},
        {"a correction through accessibility's caret",
         "entry",
         sentence,
         {"apply-text-multi-patch", "--previous-text-base64", base64(sentence),
          "--next-text-base64", base64(corrected)},
         2},
    };
    for (const Case& c : cases) {
        behind_->focus("entry");
        behind_->setText("behind", 6);
        const WidgetState untouched = behind_->state("entry");
        auto front = desktop_->startApp({"--class", "kiv-front"});
        front->focus(c.widget);
        front->setText(c.text, static_cast<int>(c.text.size()));
        ASSERT_EQ(front->command("close-after " + std::to_string(c.closeAfterKeys)), "ok");

        std::vector<std::string> argv = {KIV_HELPER_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult run = desktop_->run(argv);
        EXPECT_EQ(run.exitStatus, 1) << c.label << ": " << run.standardOutput;
        EXPECT_EQ(run.standardOutput, "") << c.label;
        EXPECT_NE(run.standardError.find("error: "), std::string::npos) << c.label;

        // The window manager has brought the window behind to the front: what the run sent after
        // the close would have gone there.
        const int behindInFront =
            waitFor([] { return desktop_->activeWindowProcess(); },
                    [](int pid) { return pid == behind_->pid(); }, settleLimitMs);
        EXPECT_EQ(behindInFront, behind_->pid()) << c.label;
        behind_->command("sync");
        EXPECT_EQ(behind_->state("entry"), untouched) << c.label << "\n" << run.standardError;
        front.reset();
    }
}

}  // namespace
}  // namespace kiv::testing
