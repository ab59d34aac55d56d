#include "KivMacHelper/context/applications.h"

#include <gtest/gtest.h>

#include "KivMacHelper/context/typed_attributes.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "tests/support/answer.h"
#include "tests/support/run_helper.h"

namespace kiv::context {
namespace {

using platform::sim::Application;
using platform::sim::Desktop;

const std::string focusLost = "{\n  \"inserted\" : false,\n  \"reason\" : \"focus-lost\"\n}\n";

struct FrontmostCase {
    std::optional<std::string> frontmostName;  // nothing: no application in front
    std::optional<std::string> required;
    bool skipped;
};

TEST(SkipIfFrontmostAppMismatch, ComparesLowerCasedNamesWithoutTrimming) {
    const std::vector<FrontmostCase> cases = {
        {"TextEdit", std::nullopt, false},
        {"textedit", "TextEdit", false},
        {"TextEdit", " TextEdit", true},
        {"TextEdit", "Notes", true},
        {"Notes", "", true},
        {std::nullopt, "", false},
        {std::nullopt, "Notes", true},
        {"ÉCRIRE", "écrire", false},
        {"Cafe\xcc\x81", "Caf\xc3\xa9", false},  // canonically equivalent
    };
    for (const auto& c : cases) {
        Desktop desktop;
        if (c.frontmostName) {
            desktop.applications = {{501, *c.frontmostName, std::nullopt}};
        } else {
            desktop.frontmostPid.reset();
        }
        platform::sim::SimulatedDesktop simulated(desktop);
        auto platform = simulated.platform();
        auto answer = testing::answerTo(simulated);
        const std::string label =
            c.frontmostName.value_or("(none)") + " / " + c.required.value_or("(none)");
        EXPECT_EQ(skipIfFrontmostAppMismatch(platform, answer, c.required), c.skipped) << label;
        EXPECT_EQ(simulated.standardOutput(), c.skipped ? focusLost : "") << label;
    }
}

TEST(SkipIfFrontmostAppMismatch, AnUnnamedFrontmostApplicationCountsAsTheEmptyName) {
    Desktop desktop;
    desktop.applications = {{501, std::nullopt, "com.example.nameless"}};
    platform::sim::SimulatedDesktop simulated(desktop);
    auto platform = simulated.platform();
    auto answer = testing::answerTo(simulated);
    EXPECT_FALSE(skipIfFrontmostAppMismatch(platform, answer, std::string()));
    EXPECT_TRUE(skipIfFrontmostAppMismatch(platform, answer, std::string("com.example.nameless")));
}

struct ActivationCase {
    std::string requested;
    std::optional<platform::ProcessId> activatedPid;  // nothing: no match
};

TEST(ActivateApp, ActivatesTheFirstApplicationWithTheTrimmedLowerCasedName) {
    const std::vector<ActivationCase> cases = {
        {"Safari", 7},         {"  sAFARI \n", 7},
        {"Mail", 8},                      // the first of two with the same name
        {"Saf", std::nullopt}, {"", 10},  // an application without a name counts as named ""
    };
    for (const auto& c : cases) {
        Desktop desktop;
        desktop.applications = {{501, "Notes", "com.example.notes"},
                                {7, "Safari", "com.example.safari"},
                                {8, "Mail", std::nullopt},
                                {9, "mail", std::nullopt},
                                {10, std::nullopt, "com.example.nameless"}};
        const auto run = testing::runHelper(desktop, {"activate-app", "--app-name", c.requested});
        ASSERT_EQ(run.status, 0) << c.requested;
        EXPECT_EQ(desktop.frontmostPid, c.activatedPid.value_or(501)) << c.requested;
        const bool found = c.activatedPid.has_value();
        EXPECT_NE(run.standardOutput.find(found ? "\"mode\" : \"nsrunningapplication-name\""
                                                : "\"mode\" : \"app-not-found\""),
                  std::string::npos)
            << c.requested;
        EXPECT_NE(run.standardOutput.find(found ? "\"activated\" : true" : "\"activated\" : false"),
                  std::string::npos)
            << c.requested;
        // The activation request (when there is a match), then the record and its line feed.
        ASSERT_EQ(run.timeline.size(), found ? 3u : 2u) << c.requested;
        if (found) {
            EXPECT_EQ(std::get<platform::sim::Activated>(run.timeline[0].event),
                      (platform::sim::Activated{*c.activatedPid, 3, true}));
        }
    }
}

TEST(ActivateApp, AnswersWithTheApplicationNowInFront) {
    Desktop desktop;
    desktop.applications.push_back({7, "Safari", "com.example.safari"});
    const auto run = testing::runHelper(desktop, {"activate-app", "--app-name", "safari"});
    EXPECT_EQ(run.standardOutput,
              "{\n"
              "  \"activated\" : true,\n"
              "  \"frontmostApp\" : {\n"
              "    \"bundleIdentifier\" : \"com.example.safari\",\n"
              "    \"name\" : \"Safari\"\n"
              "  },\n"
              "  \"mode\" : \"nsrunningapplication-name\"\n"
              "}\n");
}

TEST(OwningApplication, NamesTheApplicationOfTheElementsProcess) {
    Desktop desktop;
    desktop.applications.push_back({7, "Safari", std::nullopt});
    desktop.focus->pid = 7;
    platform::sim::SimulatedDesktop simulated(desktop);
    auto platform = simulated.platform();
    const auto element = focusedElement(platform.accessibility);
    EXPECT_EQ(owningApplicationPayload(platform, element),
              (report::FrontmostAppPayload{"Safari", std::nullopt}));
    desktop.focus->pid = 99;
    EXPECT_EQ(owningApplicationPayload(platform, element), report::FrontmostAppPayload{});
}

}  // namespace
}  // namespace kiv::context
