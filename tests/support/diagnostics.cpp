#include "tests/support/diagnostics.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace kiv::testing {
namespace {

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> all;
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;) {
        all.push_back(word);
    }
    return all;
}

// `tag` is the whole of `lineTag` or ends where a word of it does ("[keynav] no usable AX
// selection" in "... selection; assuming ...", not "[keynav] coal" in "[keynav] coalesced").
bool tagMatches(std::string_view lineTag, std::string_view tag) {
    if (!lineTag.starts_with(tag)) {
        return false;
    }
    if (lineTag.size() == tag.size()) {
        return true;
    }
    const char next = lineTag[tag.size()];
    return std::isalnum(static_cast<unsigned char>(next)) == 0 && next != '-' && next != '_';
}

}  // namespace

DiagnosticLine splitDiagnostic(std::string_view line) {
    DiagnosticLine split;
    bool inFacts = false;
    for (std::string& word : words(line)) {
        inFacts = inFacts || word.find('=') != std::string::npos;
        if (inFacts) {
            split.facts.push_back(std::move(word));
        } else {
            split.tag += (split.tag.empty() ? "" : " ") + word;
        }
    }
    if (split.tag.ends_with(':')) {
        split.tag.pop_back();
    }
    return split;
}

::testing::AssertionResult hasDiagnostic(std::string_view standardError, std::string_view tag,
                                         const std::vector<std::string>& facts) {
    std::istringstream lines{std::string(standardError)};
    for (std::string line; std::getline(lines, line);) {
        const DiagnosticLine split = splitDiagnostic(line);
        if (!tagMatches(split.tag, tag)) {
            continue;
        }
        // Words of the tag beyond the asked-for part count as facts too: "[multi-patch]" with
        // "paste-diff" finds "[multi-patch] large-window=81 paste-diff".
        std::vector<std::string> said = words(std::string_view(split.tag).substr(tag.size()));
        said.insert(said.end(), split.facts.begin(), split.facts.end());
        if (std::all_of(facts.begin(), facts.end(), [&](const std::string& fact) {
                return std::find(said.begin(), said.end(), fact) != said.end();
            })) {
            return ::testing::AssertionSuccess() << "standard error has \"" << line << "\"";
        }
    }
    auto failure = ::testing::AssertionFailure() << "no diagnostic line \"" << tag << "\"";
    for (const std::string& fact : facts) {
        failure << " " << fact;
    }
    return failure << "; standard error holds:\n" << standardError;
}

std::string lastLine(std::string_view text) {
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    // After the last line feed, or from the start when there is none (npos + 1 is 0).
    return std::string(text.substr(text.rfind('\n') + 1));
}

}  // namespace kiv::testing
