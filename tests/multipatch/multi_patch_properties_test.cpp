// Generated text pairs: the patches must always be a correct answer, the window that merges them
// must be one too, and the fast computation must agree exactly with the plain one.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "KivMacHelper/multipatch/coalesce_patches.h"
#include "KivMacHelper/multipatch/compute_multi_patches.h"
#include "KivMacHelper/text/characters.h"
#include "multipatch/patch_testing.h"
#include "multipatch/reference_multi_patches.h"

namespace kiv::multipatch {
namespace {

// Pieces that make characters interact: equivalent spellings, marks and skin tones that join the
// piece before them, a prepended sign that joins the piece after it, regional indicators that pair
// up, Hangul jamo that form syllables, CR LF.
const std::vector<std::string> kPieces = {
    "a",
    "b",
    "c",
    " ",
    "e",
    "\xC3\xA9",          // e acute, precomposed
    "e\xCC\x81",         // e + combining acute
    "\xCC\x81",          // a lone combining acute
    "\xCC\xA3",          // combining dot below (reorders with the acute)
    "\xF0\x9F\x91\x8D",  // thumbs up
    "\xF0\x9F\x8F\xBD",  // skin tone modifier
    "\xE2\x80\x8D",      // zero width joiner
    "\xF0\x9F\x87\xAB",  // regional indicator F
    "\xF0\x9F\x87\xB7",  // regional indicator R
    "\xE4\xB8\xAD",      // CJK
    "\xE6\x96\x87",      // CJK
    "\xE1\x84\x80",      // Hangul jamo G
    "\xE1\x85\xA1",      // Hangul jamo A
    "\xEA\xB0\x80",      // Hangul syllable GA
    "\r",
    "\n",
    "K",
    "\xE2\x84\xAA",  // KELVIN SIGN, equivalent to K
    "\xD8\x80",      // ARABIC NUMBER SIGN, joins what follows
};

struct Generator {
    std::mt19937_64 engine;

    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(engine() % bound); }

    // A few pieces only, so that the texts share a lot.
    std::vector<std::string> alphabet() {
        std::vector<std::string> chosen;
        const std::size_t size = 2 + below(5);
        for (std::size_t k = 0; k < size; ++k) {
            chosen.push_back(kPieces[below(kPieces.size())]);
        }
        return chosen;
    }

    std::vector<std::string> pieces(const std::vector<std::string>& from, std::size_t count) {
        std::vector<std::string> out;
        for (std::size_t k = 0; k < count; ++k) {
            out.push_back(from[below(from.size())]);
        }
        return out;
    }

    // The previous pieces with a few random insertions, deletions and replacements.
    std::vector<std::string> edited(std::vector<std::string> text,
                                    const std::vector<std::string>& from) {
        const std::size_t edits = below(6);
        for (std::size_t e = 0; e < edits; ++e) {
            const std::size_t at = below(text.size() + 1);
            const std::size_t kind = below(3);
            if (kind == 0 || text.empty() || at == text.size()) {
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at),
                            from[below(from.size())]);
            } else if (kind == 1) {
                text.erase(text.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                text[at] = from[below(from.size())];
            }
        }
        return text;
    }
};

std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& piece : pieces) {
        out += piece;
    }
    return out;
}

TEST(MultiPatchProperties, HoldForGeneratedTextPairs) {
    Generator gen{std::mt19937_64{20240611}};
    for (int round = 0; round < 3000; ++round) {
        // Mostly short texts; some long enough for middles spanning several 64-bit words.
        const bool longText = round % 50 == 0;
        const std::vector<std::string> from = gen.alphabet();
        const std::vector<std::string> base =
            gen.pieces(from, longText ? 100 + gen.below(200) : gen.below(24));
        const std::vector<std::string> other =
            gen.below(8) == 0 ? gen.pieces(from, longText ? 100 + gen.below(200) : gen.below(24))
                              : gen.edited(base, from);
        const std::string previous = joined(base);
        const std::string next = joined(other);
        SCOPED_TRACE("round " + std::to_string(round) + ": '" + previous + "' -> '" + next + "'");

        const std::vector<MultiPatch> patches = computeMultiPatches(previous, next);
        ASSERT_EQ(testing::patchViolation(previous, next, patches), "");
        ASSERT_EQ(patches, reference::referenceMultiPatches(previous, next));

        if (patches.size() >= 2) {
            const MultiPatch window = coalescePatchesForKeynav(previous, patches);
            ASSERT_EQ(testing::patchViolation(previous, next, {window}), "");
        }
    }
}

}  // namespace
}  // namespace kiv::multipatch
