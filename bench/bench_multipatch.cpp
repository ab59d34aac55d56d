// computeMultiPatches on the corrections that cost the most, each beside the plain computation.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "KivMacHelper/multipatch/compute_multi_patches.h"
#include "multipatch/reference_multi_patches.h"

namespace {

using kiv::multipatch::MultiPatch;

struct TextPair {
    std::string previous;
    std::string next;
};

using Pieces = std::vector<std::string>;

std::size_t below(std::mt19937_64& engine, std::size_t bound) {
    return static_cast<std::size_t>(engine() % bound);
}

std::string joined(const Pieces& pieces) {
    std::string out;
    for (const std::string& piece : pieces) {
        out += piece;
    }
    return out;
}

Pieces randomPieces(std::mt19937_64& engine, const Pieces& from, std::size_t count) {
    Pieces out;
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        out.push_back(from[below(engine, from.size())]);
    }
    return out;
}

// Replaces, inserts or deletes one piece at `count` random places within [from, to).
Pieces edited(std::mt19937_64& engine, Pieces text, const Pieces& alphabet, std::size_t count,
              std::size_t from, std::size_t to) {
    for (std::size_t e = 0; e < count; ++e) {
        const std::size_t at = from + below(engine, to - from);
        switch (below(engine, 3)) {
            case 0:
                text[at] = alphabet[below(engine, alphabet.size())];
                break;
            case 1:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at),
                            alphabet[below(engine, alphabet.size())]);
                break;
            default:
                text.erase(text.begin() + static_cast<std::ptrdiff_t>(at));
                break;
        }
    }
    return text;
}

// About 1 MB of prose with some accents and emoji; one word near the middle differs.
TextPair oneWordInOneMegabyte() {
    const Pieces words = {"the ",
                          "quick ",
                          "brown ",
                          "fox ",
                          "jumps ",
                          "over ",
                          "lazy ",
                          "dog ",
                          "caf\xC3\xA9 ",
                          "na\xC3\xAFve ",
                          "\xF0\x9F\x91\x8D ",
                          "and ",
                          "then ",
                          "sleeps. "};
    std::mt19937_64 engine(1);
    Pieces text;
    std::size_t bytes = 0;
    while (bytes < 1000000) {
        text.push_back(words[below(engine, words.size())]);
        bytes += text.back().size();
    }
    TextPair pair{joined(text), {}};
    text[text.size() / 2] = "quack ";
    pair.next = joined(text);
    return pair;
}

// Middles of 400 and 500 characters drawn independently from one alphabet: 200 000 cells, the
// most the alignment ever fills.
TextPair worstCaseUnderTheLimit() {
    const Pieces letters = {"a", "b", "c", "d", "e", "f", "g", "h", " "};
    std::mt19937_64 engine(2);
    // Distinct first and last characters, so that nothing is trimmed.
    Pieces previous = randomPieces(engine, letters, 398);
    previous.insert(previous.begin(), "<");
    previous.push_back(">");
    Pieces next = randomPieces(engine, letters, 498);
    next.insert(next.begin(), "[");
    next.push_back("]");
    return {joined(previous), joined(next)};
}

// 200 single-character edits spread over 20 000 characters: the middle is almost everything, far
// over the limit, so this measures the linear path.
TextPair spreadEdits() {
    const Pieces letters = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", " "};
    std::mt19937_64 engine(3);
    const Pieces text = randomPieces(engine, letters, 20000);
    Pieces next = text;
    for (int e = 0; e < 200; ++e) {
        next[below(engine, next.size())] = letters[below(engine, letters.size())];
    }
    return {joined(text), joined(next)};
}

// 400 emoji (skin tones, joiner sequences, flags), a dozen edits inside.
TextPair allEmoji() {
    const Pieces emoji = {
        "\xF0\x9F\x91\x8D",                              // thumbs up
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",              // with a skin tone
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",  // woman technologist
        "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",              // flag
        "\xF0\x9F\x98\x80",                              // grinning face
        "\xE2\x9D\xA4\xEF\xB8\x8F",                      // red heart
    };
    std::mt19937_64 engine(4);
    const Pieces text = randomPieces(engine, emoji, 400);
    return {joined(text), joined(edited(engine, text, emoji, 12, 10, 390))};
}

// 400 letters with combining marks; the next text spells some of them precomposed (equal, but
// not byte for byte) and has a dozen real edits.
TextPair combiningMarks() {
    const Pieces decomposed = {"e\xCC\x81",         "a\xCC\x80", "o\xCC\x88",        "u\xCC\x82",
                               "e\xCC\xA3\xCC\x81", "n\xCC\x83", "x\xCC\x81\xCC\x82"};
    const Pieces precomposed = {"\xC3\xA9",
                                "\xC3\xA0",
                                "\xC3\xB6",
                                "\xC3\xBB",
                                "\xE1\xBB\x87\xCC\x81" /* e with dot below, then acute */,
                                "\xC3\xB1",
                                "x\xCC\x81\xCC\x82"};
    std::mt19937_64 engine(5);
    Pieces text;
    Pieces respelled;
    for (int k = 0; k < 400; ++k) {
        const std::size_t which = below(engine, decomposed.size());
        text.push_back(decomposed[which]);
        respelled.push_back(below(engine, 2) == 0 ? precomposed[which] : decomposed[which]);
    }
    return {joined(text), joined(edited(engine, respelled, decomposed, 12, 10, 390))};
}

using Compute = std::vector<MultiPatch> (*)(std::string_view, std::string_view);

void measure(benchmark::State& state, Compute compute, const TextPair& pair) {
    std::size_t patches = 0;
    for (auto _ : state) {
        std::vector<MultiPatch> result = compute(pair.previous, pair.next);
        patches = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["patches"] = static_cast<double>(patches);
}

struct Case {
    const char* name;
    TextPair (*make)();
};

constexpr Case kCases[] = {
    {"one_word_in_1MB", oneWordInOneMegabyte}, {"worst_case_400x500", worstCaseUnderTheLimit},
    {"200_edits_in_20000", spreadEdits},       {"all_emoji_400", allEmoji},
    {"combining_marks_400", combiningMarks},
};

// Texts are built on first use, so a filtered run (for example to measure memory) builds only
// the pair it measures.
const TextPair& pairOf(std::size_t index) {
    static std::optional<TextPair> built[std::size(kCases)];
    if (!built[index]) {
        built[index] = kCases[index].make();
    }
    return *built[index];
}

bool registerCases() {
    const struct {
        const char* name;
        Compute compute;
    } implementations[] = {
        {"fast", kiv::multipatch::computeMultiPatches},
        {"reference", kiv::multipatch::reference::referenceMultiPatches},
    };
    for (std::size_t index = 0; index < std::size(kCases); ++index) {
        for (const auto& implementation : implementations) {
            const std::string name = std::string(kCases[index].name) + "/" + implementation.name;
            benchmark::RegisterBenchmark(name.c_str(), [index, compute = implementation.compute](
                                                           benchmark::State& state) {
                measure(state, compute, pairOf(index));
            })->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}

const bool registered = registerCases();

}  // namespace
