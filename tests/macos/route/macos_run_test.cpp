// The macOS route itself: the backend's own code runs over the emulated frameworks, and a run by
// that route that leaves something else than the direct run fails the test.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "KivMacHelper/platform/macos/macos_accessibility.h"
#include "tests/macos/route/macos_run.h"
#include "tests/macos/route/routes.h"

namespace kiv::testing {
namespace {

TEST(MacosRoute, TheBackendRunsOverTheFrameworks) {
    platform::sim::Desktop desktop;
    const MacosHelperRun macos =
        runHelperThroughMacos(desktop, {"type-text", "--text-base64", base64("h\xc3\xa9")});
    EXPECT_EQ(macos.run.status, 0) << macos.run.standardError;
    EXPECT_EQ(desktop.focus->value, "h\xc3\xa9");
    EXPECT_TRUE(macos.references.clean()) << emulation::describe(macos.references);
    // Elements, attribute names and values, sources and events all went through the frameworks.
    EXPECT_GT(macos.objectsMade, 10);
    EXPECT_EQ(macos.messagingTimeout, platform::macos::accessibilityMessagingTimeout);
    EXPECT_EQ(macos.refusedPosts, 0);
}

// The clipboard pasted with its second event refused: directly the run fails, through the macOS
// backend it cannot tell and answers success. Asked to agree, the route reports each difference.
TEST(MacosRoute, ARunThatDisagreesWithTheDirectOneFails) {
    platform::sim::Desktop desktop;
    desktop.pasteboard = {{"public.utf8-plain-text", "clip", false}};
    desktop.faults.refusedPosts = {1};
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        runHelperBy(Route::throughMacos, desktop, {"paste-clipboard"});
    }
    std::string messages;
    for (int i = 0; i < failures.size(); ++i) {
        messages += failures.GetTestPartResult(i).message();
    }
    for (const std::string part :
         {"macos.status", "macos.standardOutput",
          "paste-clipboard through the macOS backend: the timelines differ",
          "macos.standardError"}) {
        EXPECT_NE(messages.find(part), std::string::npos) << part << " in\n" << messages;
    }
    EXPECT_EQ(messages.find("the frameworks' references"), std::string::npos) << messages;
}

}  // namespace
}  // namespace kiv::testing
