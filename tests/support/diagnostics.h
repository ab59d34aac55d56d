#pragma once
// Diagnostic lines ("[keynav] coalesced patches=2 windowDeleted=5 windowInserted=5") as tests read
// them: a tag, the words that say what happened, and facts, the words from the first "name=value"
// on. Tests match a line by its tag and the facts that matter to them, so that rewording or adding
// a fact breaks only the tests that are about it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kiv::testing {

struct DiagnosticLine {
    std::string tag;                 // "[keynav] coalesced"; a trailing ':' is dropped
    std::vector<std::string> facts;  // {"patches=2", "windowDeleted=5", "windowInserted=5"}
};

// One line without its line feed, split into its tag and its facts. A line without a
// "name=value" word is all tag.
DiagnosticLine splitDiagnostic(std::string_view line);

// Whether `standardError` holds a line whose tag is `tag` or starts with it at the end of a word
// ("[keynav] no usable AX selection" matches the whole sentence) and whose words after `tag`
// include every one of `facts`. The failure message lists standard error.
::testing::AssertionResult hasDiagnostic(std::string_view standardError, std::string_view tag,
                                         const std::vector<std::string>& facts = {});

// The last line of `text` without its line feed: where a run's error line stands.
std::string lastLine(std::string_view text);

}  // namespace kiv::testing
