// The fault matrix's keyboard cases on a real X11 desktop, in our GTK test app: every correction
// strategy, run again with one keyboard event refused once at each index of its clean run. Every
// run must either exit 0 with the next text read back from the field, or exit 1 with its error
// line and no record: never a success with the wrong text.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivMacHelper/text/base64.h"
#include "tests/support/diagnostics.h"
#include "tests/support/process.h"
#include "tests/x11/support/private_desktop.h"

namespace kiv::testing {
namespace {

using Arguments = std::vector<std::string>;

struct Strategy {
    std::string label;
    Arguments arguments;  // the command and its texts
    std::string previous;
    std::string next;
    std::string mode;  // the clean run's record
    // The case's own faults that lead to this strategy: other faults (the desktop file's "faults"
    // keys), and how many of the first keyboard events are refused, before any the matrix adds.
    std::string otherFaults;
    int ownRefusals = 0;
    // What the field holds before the earlier insertion.
    std::string before = "Note: ";
};

Arguments correction(const std::string& command, const std::string& previous,
                     const std::string& next) {
    return {command, "--previous-text-base64", text::encodeBase64(previous), "--next-text-base64",
            text::encodeBase64(next)};
}

std::vector<Strategy> strategies() {
    const std::string spans = "the cat sat on the mat";
    const std::string longTail(201, 'a');
    const std::string longOther(201, 'b');
    const std::string corrected = "the bat sat on a mat";
    // Accessibility writes failing, the accessibility cursor clicks; with the mouse failing too,
    // it hands over to keyboard navigation; its first press refused, navigation hands over to
    // retyping.
    const std::string noWrites = R"("attributeWritesBeforeFailure": 0)";
    const std::string noWritesNoMouse = noWrites + R"(, "mouseEventsFail": true)";
    return {
        {"Backspace and retype", correction("apply-text-diff", "hello world", "hello there"),
         "hello world", "hello there", "key-event-diff", "", 0},
        {"Backspace and paste", correction("apply-paste-diff", "hello world", "hello there"),
         "hello world", "hello there", "key-event-paste-diff", "", 0},
        {"accessibility cursor", correction("apply-text-multi-patch", spans, corrected), spans,
         corrected, "key-event-multi-patch-ax", "", 0},
        {"accessibility cursor clicking", correction("apply-text-multi-patch", spans, corrected),
         spans, corrected, "key-event-multi-patch-ax-click", noWrites, 0},
        {"keyboard navigation", correction("apply-text-multi-patch", spans, corrected), spans,
         corrected, "key-event-multi-patch-keynav", noWritesNoMouse, 0},
        {"retyping", correction("apply-text-multi-patch", spans, corrected), spans, corrected,
         "key-event-multi-patch", noWritesNoMouse, 2},
        {"paste of the changed window", correction("apply-text-multi-patch", "abc", "xbc"), "abc",
         "xbc", "key-event-paste-diff", noWritesNoMouse, 0},
        {"selecting to the start",
         correction("apply-text-multi-patch", "x" + longTail, "x" + longOther), "x" + longTail,
         "x" + longOther, "key-event-ax-shift-home", noWritesNoMouse, 0, ""},
    };
}

// At most this many refusals per strategy, spread over its events with the first and last.
constexpr std::size_t mostIndices = 16;

std::vector<int> indicesOf(int first, int end) {
    std::vector<int> indices;
    const int count = end - first;
    if (count <= 0) {
        return indices;
    }
    const std::size_t wanted = std::min<std::size_t>(mostIndices, static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < wanted; ++i) {
        const int index =
            wanted == 1
                ? first
                : first + static_cast<int>(i * static_cast<std::size_t>(count - 1) / (wanted - 1));
        if (indices.empty() || indices.back() != index) {
            indices.push_back(index);
        }
    }
    return indices;
}

class X11FaultMatrix : public ::testing::Test {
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

    struct Run {
        ProcessResult result;
        int attempts = 0;
        std::string field;
    };

    // The field holding the strategy's texts before and `previous`, the caret at its end; then the
    // helper with `faults`, and the field once the app has handled everything.
    static Run run(const Strategy& strategy, const std::string& faults) {
        app_->focus("entry");
        const std::string text = strategy.before + strategy.previous;
        app_->setText(text, static_cast<int>(text.size()));
        const std::string attemptsFile = ::testing::TempDir() + "kiv_fault_attempts";
        Arguments argv = {KIV_FAULTY_HELPER_PATH, R"({"faults": {)" + faults + "}}", attemptsFile};
        argv.insert(argv.end(), strategy.arguments.begin(), strategy.arguments.end());
        Run outcome;
        outcome.result = desktop_->run(argv);
        std::ifstream(attemptsFile) >> outcome.attempts;
        app_->command("sync");
        outcome.field = app_->state("entry").text;
        return outcome;
    }

    static std::unique_ptr<PrivateDesktop> desktop_;
    static std::unique_ptr<PrivateDesktop::App> app_;
    static inline bool ready_ = false;
};

std::unique_ptr<PrivateDesktop> X11FaultMatrix::desktop_;
std::unique_ptr<PrivateDesktop::App> X11FaultMatrix::app_;

// The desktop file's "faults" keys of `strategy`, with keyboard event `refused` refused as well.
std::string faultsOf(const Strategy& strategy, std::optional<int> refused = std::nullopt) {
    std::string attempts;
    for (int own = 0; own < strategy.ownRefusals; ++own) {
        attempts += (attempts.empty() ? "" : ", ") + std::to_string(own);
    }
    if (refused) {
        attempts += (attempts.empty() ? "" : ", ") + std::to_string(*refused);
    }
    std::string faults = strategy.otherFaults;
    if (!attempts.empty()) {
        faults += (faults.empty() ? "" : ", ") +
                  std::string(R"("failingKeyboardEventAttempts": [)") + attempts + "]";
    }
    return faults;
}

TEST_F(X11FaultMatrix, AKeyboardEventRefusedOnceAtEveryIndex) {
    int runs = 0;
    int errors = 0;
    for (const Strategy& strategy : strategies()) {
        const Run clean = run(strategy, faultsOf(strategy));
        ASSERT_EQ(clean.result.exitStatus, 0)
            << strategy.label << ": " << clean.result.standardError;
        ASSERT_NE(clean.result.standardOutput.find("\"mode\" : \"" + strategy.mode + "\""),
                  std::string::npos)
            << strategy.label << ":\n"
            << clean.result.standardOutput << clean.result.standardError;
        ASSERT_EQ(clean.field, strategy.before + strategy.next) << strategy.label;
        for (const int attempt : indicesOf(strategy.ownRefusals, clean.attempts)) {
            const std::string label = strategy.label + ", keyboard event " +
                                      std::to_string(attempt) + " of " +
                                      std::to_string(clean.attempts) + " refused once";
            const Run faulty = run(strategy, faultsOf(strategy, attempt));
            ++runs;
            ASSERT_TRUE(faulty.result.exitStatus == 0 || faulty.result.exitStatus == 1) << label;
            if (faulty.result.exitStatus == 0) {
                EXPECT_EQ(faulty.field, strategy.before + strategy.next)
                    << label << ": a success with the wrong text\n"
                    << faulty.result.standardError;
            } else {
                ++errors;
                EXPECT_EQ(faulty.result.standardOutput, "") << label;
                EXPECT_TRUE(lastLine(faulty.result.standardError).starts_with("error: "))
                    << label << ": " << faulty.result.standardError;
            }
        }
    }
    RecordProperty("runs", runs);
    RecordProperty("endedWithTheirError", errors);
}

}  // namespace
}  // namespace kiv::testing
