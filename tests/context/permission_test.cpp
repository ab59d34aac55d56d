// "permission-status" and "request-accessibility" from end to end on the simulated desktop.

#include <gtest/gtest.h>

#include "tests/support/run_helper.h"

namespace kiv {
namespace {

using platform::sim::Desktop;

bool promptShown(const testing::HelperRun& run) {
    for (const auto& entry : run.timeline) {
        if (std::holds_alternative<platform::sim::PromptShown>(entry.event)) {
            return true;
        }
    }
    return false;
}

TEST(PermissionStatus, ReportsTrustAndTheFrontmostApplicationWithoutPrompting) {
    for (const bool trusted : {true, false}) {
        Desktop desktop;
        desktop.trusted = trusted;
        const auto run = testing::runHelper(desktop, {"permission-status"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standardOutput, std::string("{\n  \"accessibilityTrusted\" : ") +
                                          (trusted ? "true" : "false") +
                                          ",\n"
                                          "  \"frontmostApp\" : {\n"
                                          "    \"bundleIdentifier\" : \"com.example.notes\",\n"
                                          "    \"name\" : \"Notes\"\n"
                                          "  }\n"
                                          "}\n");
        EXPECT_FALSE(promptShown(run));
        EXPECT_EQ(desktop.trusted, trusted);
    }
}

struct AccessRequestCase {
    bool trusted;
    bool promptGrants;
    bool granted;
    bool prompted;
};

TEST(RequestAccessibility, PromptsOnlyWhenUntrustedAndAnswersTheTrustRightAfter) {
    const std::vector<AccessRequestCase> cases = {
        {true, false, true, false},
        {false, false, false, true},
        {false, true, true, true},
    };
    for (const auto& c : cases) {
        Desktop desktop;
        desktop.trusted = c.trusted;
        desktop.promptGrants = c.promptGrants;
        const auto run = testing::runHelper(desktop, {"request-accessibility"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standardOutput,
                  std::string("{\n  \"granted\" : ") + (c.granted ? "true" : "false") + "\n}\n");
        EXPECT_EQ(promptShown(run), c.prompted);
    }
}

}  // namespace
}  // namespace kiv
