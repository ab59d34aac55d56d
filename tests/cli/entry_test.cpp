// The entry point as the host sees it: arguments in; one record or one error line out.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "KivMacHelper/cli/dispatch.h"
#include "KivMacHelper/cli/entry.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "tests/support/run_helper.h"

namespace kiv {
namespace {

using testing::base64;
using testing::runHelper;

// One failing command line and the message it must produce. The arguments begin at the
// sub-command, whereas the direct call to cli::run further down puts a program path in front. The
// message leaves out the "error: " prefix and the line feed, which the test adds.
struct FailureCase {
    std::vector<std::string> arguments;
    std::string message;
};

TEST(EntryPoint, CommandAndFlagErrorsAreOneLineWithStatusOneAndTouchNothing) {
    const std::string good = base64("hi");
    // Several rows pin the order of checks as well as the message. With "--next-text-base64 !"
    // alone, the absent previous text is reported rather than the malformed next one, and when
    // both are "!" the previous one is named. A flag in last place counts as missing, while a
    // present but unusable value counts as invalid: "/w==" is well-formed base64, but its byte
    // 0xFF is not UTF-8.
    const std::vector<FailureCase> cases = {
        {{}, "missing command"},
        {{""}, "unknown command"},
        {{"Frontmost-App"}, "unknown command"},
        {{"--app-name", "Notes", "activate-app"}, "unknown command"},
        {{"activate-app"}, "missing --app-name"},
        {{"activate-app", "--app-name"}, "missing --app-name"},
        {{"paste-text"}, "missing --text-base64"},
        {{"paste-text", "--text-base64", "aGk=\n"}, "invalid --text-base64"},
        {{"insert-text", "--text-base64", "/w=="}, "invalid --text-base64"},
        {{"type-text", "--require-frontmost-app", "Notes", "--text-base64"},
         "missing --text-base64"},
        {{"apply-text-diff", "--next-text-base64", "!"}, "missing --previous-text-base64"},
        {{"apply-paste-diff", "--previous-text-base64", good}, "missing --next-text-base64"},
        {{"apply-text-multi-patch", "--previous-text-base64", "!", "--next-text-base64", "!"},
         "invalid --previous-text-base64"},
        {{"apply-text-multi-patch", "--previous-text-base64", good, "--next-text-base64", "a"},
         "invalid --next-text-base64"},
        {{"click-point", "--y", "4"}, "missing --x"},
        {{"click-point", "--x", "12px"}, "invalid --x"},
        {{"click-point", "--x", "1", "--y", " 2"}, "invalid --y"},
        {{"click-point", "--x", "inf", "--y", "2"}, "invalid --x"},
        {{"click-point", "--x", "1", "--y", "nan"}, "invalid --y"},
    };
    for (const auto& c : cases) {
        platform::sim::Desktop desktop;
        // The copy is taken before the run, so the comparison at the end of the loop catches a
        // change to any state that Desktop's equality covers. A fresh desktop for each row keeps
        // one case from influencing the next.
        const platform::sim::Desktop before = desktop;
        const auto run = runHelper(desktop, c.arguments);
        // Calling front() on an empty vector is undefined, so the row without arguments needs its
        // own label.
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(run.status, 1) << shown;
        EXPECT_EQ(run.standardOutput, "") << shown;
        EXPECT_EQ(run.standardError, "error: " + c.message + "\n") << shown;
        // The error line is the only thing the run did, in one write.
        EXPECT_EQ(run.timeline.size(), 1u) << shown;
        EXPECT_EQ(desktop, before) << shown;
    }
}

// The simulated desktop, except that its workspace fails the way a library or the allocator may.
class FailingWorkspace final : public platform::Workspace {
public:
    explicit FailingWorkspace(bool outOfMemory) : outOfMemory_(outOfMemory) {}
    // The one member that throws, which is why the test below runs frontmost-app. bad_alloc
    // derives from std::exception and carries a text; the int can be caught only as an int or by a
    // catch-all handler.
    std::optional<platform::RunningApplication> frontmostApplication() override {
        if (outOfMemory_) {
            throw std::bad_alloc();
        }
        throw 42;  // not even an exception type
    }
    // The remaining overrides return empty or false results and never throw, so they cannot be the
    // source of the failure under test.
    std::vector<platform::RunningApplication> runningApplications() override { return {}; }
    std::optional<platform::RunningApplication> runningApplication(platform::ProcessId) override {
        return std::nullopt;
    }
    bool activate(platform::ProcessId, platform::ActivationOptions) override { return false; }
    std::optional<std::string> mainBundleIdentifier() override { return std::nullopt; }
    platform::Point mouseLocation() override { return {}; }

private:
    bool outOfMemory_;
};

TEST(EntryPoint, AnyOtherFailureIsStillOneErrorLineWithStatusOne) {
    for (const bool outOfMemory : {true, false}) {
        platform::sim::Desktop desktop;
        platform::sim::SimulatedDesktop simulated(desktop);
        FailingWorkspace workspace(outOfMemory);
        platform::Platform platform{simulated, workspace, simulated, simulated,
                                    simulated, simulated, simulated};
        EXPECT_EQ(cli::run({"kiv_macos_helper", "frontmost-app"}, platform), 1);
        EXPECT_EQ(simulated.standardOutput(), "");
        EXPECT_EQ(simulated.standardError(), outOfMemory
                                                 ? "error: unexpected_failure: std::bad_alloc\n"
                                                 : "error: unexpected_failure\n");
    }
}

TEST(EntryPoint, ExtraArgumentsAreIgnored) {
    platform::sim::Desktop desktop;
    const auto plain = runHelper(desktop, {"frontmost-app"});
    // Both runs share one desktop, so equal output also relies on the first run leaving the
    // frontmost application as it was.
    const auto extra = runHelper(desktop, {"frontmost-app", "--bogus", "x", "stray"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(extra.status, 0);
    EXPECT_EQ(extra.standardOutput, plain.standardOutput);
}

TEST(EntryPoint, ServesExactlyTheSeventeenCommands) {
    // Vector equality compares order too, so adding, renaming or moving a table entry fails here
    // until this list is changed to match.
    const std::vector<std::string_view> expected = {
        "frontmost-app",   "focus-point",       "focused-element-point",
        "mouse-location",  "permission-status", "request-accessibility",
        "activate-app",    "paste-clipboard",   "paste-text",
        "click-point",     "insert-text",       "type-text",
        "apply-text-diff", "apply-paste-diff",  "apply-text-multi-patch",
        "any-key-monitor", "fn-monitor"};
    // These are views, not copies: the characters behind command.name must outlive the loop for
    // the comparison below to be valid.
    std::vector<std::string_view> names;
    for (const auto& command : cli::commandTable()) {
        names.push_back(command.name);
    }
    EXPECT_EQ(names, expected);
}

TEST(EntryPoint, FrontmostAppAnswersWithoutAccessibility) {
    platform::sim::Desktop desktop;
    desktop.trusted = false;
    const auto run = runHelper(desktop, {"frontmost-app"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardOutput,
              "{\n  \"bundleIdentifier\" : \"com.example.notes\",\n  \"name\" : \"Notes\"\n}\n");
    EXPECT_EQ(run.standardError, "");

    // With no frontmost process the command still succeeds in giving a record, and the absent
    // fields are left out instead of being written as null.
    desktop.frontmostPid.reset();
    EXPECT_EQ(runHelper(desktop, {"frontmost-app"}).standardOutput, "{\n}\n");
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// Every command that changes text checks the permission first and the frontmost application
// second, and touches nothing when either stops it.
TEST(TextCommands, StartWithTheTrustCheckThenTheFrontmostGuard) {
    const std::string text = testing::base64("hello");
    // Each command gets decodable values for its text flags, so an argument error cannot hide the
    // two checks under test.
    const std::vector<std::vector<std::string>> commands = {
        {"insert-text", "--text-base64", text},
        {"paste-clipboard"},
        {"paste-text", "--text-base64", text},
        {"type-text", "--text-base64", text},
        {"apply-text-diff", "--previous-text-base64", text, "--next-text-base64", text},
        {"apply-paste-diff", "--previous-text-base64", text, "--next-text-base64", text},
        {"apply-text-multi-patch", "--previous-text-base64", text, "--next-text-base64", text,
         "--no-destructive-fallback"},
    };
    // The loop takes a copy because the guard flag is appended to it. "Mail" is not the
    // application in front on a default desktop.
    for (auto arguments : commands) {
        arguments.insert(arguments.end(), {"--require-frontmost-app", "Mail"});

        platform::sim::Desktop untrusted;
        // Here both checks would stop the command, as permission is missing and the wrong
        // application is in front. Getting the permission error therefore proves which check comes
        // first.
        untrusted.trusted = false;
        const auto refused = testing::runHelper(untrusted, arguments);
        EXPECT_EQ(refused.status, 1) << arguments[0];
        EXPECT_EQ(refused.standardOutput, "") << arguments[0];
        EXPECT_EQ(refused.standardError, "error: accessibility_not_trusted\n") << arguments[0];
        EXPECT_EQ(refused.timeline.size(), 1u) << arguments[0];

        platform::sim::Desktop elsewhere;  // Notes is in front
        const platform::sim::Desktop before = elsewhere;
        const auto skipped = testing::runHelper(elsewhere, arguments);
        // Lost focus is an ordinary answer, not a failure: status 0 and a record on standard
        // output, unlike the permission error above.
        EXPECT_EQ(skipped.status, 0) << arguments[0];
        EXPECT_EQ(skipped.standardOutput,
                  "{\n  \"inserted\" : false,\n  \"reason\" : \"focus-lost\"\n}\n")
            << arguments[0];
        EXPECT_EQ(skipped.standardError, "") << arguments[0];
        EXPECT_EQ(skipped.timeline.size(), 2u) << arguments[0];  // the record and its line feed
        EXPECT_EQ(elsewhere, before) << arguments[0];
    }
}

}  // namespace
}  // namespace kiv
