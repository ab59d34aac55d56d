// The matcher every test reads diagnostics with: one that matched too much would let a wrong
// fact pass everywhere.

#include "tests/support/diagnostics.h"

#include <gtest/gtest.h>

namespace kiv::testing {
namespace {

// Every row searches the same five-line text, so a refused row shows that none of its lines match,
// not just the line it resembles.
TEST(HasDiagnostic, MatchesTheTagAtAWordBoundaryAndEveryFactAsAWholeWord) {
    const std::string standardError =
        "[keynav] coalesced patches=2 windowDeleted=5 windowInserted=5\n"
        "[multi-patch] ax-skip: prevNSLen=11 totalDeleted=4\n"
        "[multi-patch] large-window=81 paste-diff\n"
        "[keynav] no usable AX selection; assuming cursor at text end\n"
        "error: keyboard_event_unavailable\n";
    struct Case {
        std::string tag;
        std::vector<std::string> facts;
        bool found;
    };
    // "[keynav] coal" is refused because the next character in the line's tag, "e", continues the
    // word. "patches" and "large-window=8" are refused because a fact must equal a whole word,
    // here "patches=2" and "large-window=81".
    const std::vector<Case> cases = {
        {"[keynav] coalesced", {}, true},
        {"[keynav] coalesced", {"windowInserted=5", "patches=2"}, true},
        {"[keynav] coalesced", {"patches=3"}, false},
        {"[keynav] coalesced", {"patches=2", "selLen=0"}, false},
        {"[keynav] coalesced", {"patches"}, false},
        {"[keynav] coal", {}, false},
        {"[keynav]", {"windowDeleted=5"}, true},
        {"[multi-patch] ax-skip", {"totalDeleted=4"}, true},
        {"[multi-patch]", {"large-window=81", "paste-diff"}, true},
        {"[multi-patch]", {"large-window=8"}, false},
        {"[keynav] no usable AX selection", {}, true},
        {"[axcursor] enter", {}, false},
    };
    for (const Case& c : cases) {
        // The cast turns the assertion result into a plain value, so a row that expects no match
        // can compare it with false instead of failing the test.
        EXPECT_EQ(static_cast<bool>(hasDiagnostic(standardError, c.tag, c.facts)), c.found)
            << c.tag << (c.facts.empty() ? "" : " " + c.facts.front());
    }
}

TEST(SplitDiagnostic, TheTagEndsAtTheFirstFact) {
    const auto split = splitDiagnostic("[multi-patch] ax-skip: prevNSLen=9 totalDeleted=1");
    EXPECT_EQ(split.tag, "[multi-patch] ax-skip");
    EXPECT_EQ(split.facts, (std::vector<std::string>{"prevNSLen=9", "totalDeleted=1"}));
    // "paste-diff" has no "=", but it follows the first fact and so counts as a fact, not as part
    // of the tag.
    EXPECT_EQ(splitDiagnostic("[multi-patch] large-window=81 paste-diff").tag, "[multi-patch]");
    // The line feed is dropped as blank space between words. The colon after "error" stays because
    // only one at the very end of the tag is removed.
    EXPECT_EQ(splitDiagnostic("error: set_value_failed\n").tag, "error: set_value_failed");
}

}  // namespace
}  // namespace kiv::testing
