// What a correction costs in-process as texts grow: the span computation alone, and the whole
// "apply-text-multi-patch" run on the simulated desktop (argument decoding, the checks, the spans,
// the accessibility cursor's keystrokes and the record), for texts of 1 KB, 100 KB and 1 MB with
// one word changed in the middle. Waits are virtual, so this is the program's own work.

#include <benchmark/benchmark.h>

#include <string>

#include "KivMacHelper/cli/entry.h"
#include "KivMacHelper/multipatch/compute_multi_patches.h"
#include "KivMacHelper/platform/sim/simulated_desktop.h"
#include "KivMacHelper/text/base64.h"
#include "KivMacHelper/text/utf16.h"

namespace {

struct Correction {
    std::string previous;
    std::string next;
};

// Sentences of mixed text up to `bytes`, and the same with one word in the middle changed.
Correction correctionOfSize(std::size_t bytes) {
    const std::string sentence =
        "The quick brown fox jumps over the lazy d\xc3\xb6g \xf0\x9f\x90\x95. ";
    Correction c;
    while (c.previous.size() < bytes) {
        c.previous += sentence;
    }
    c.next = c.previous;
    const std::size_t middle = c.next.find("quick", c.next.size() / 2);
    c.next.replace(middle, 5, "slow");
    return c;
}

void computeMultiPatchesOfSize(benchmark::State& state) {
    const Correction c = correctionOfSize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(kiv::multipatch::computeMultiPatches(c.previous, c.next));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(c.previous.size()));
}

void fullCorrectionOfSize(benchmark::State& state) {
    const Correction c = correctionOfSize(static_cast<std::size_t>(state.range(0)));
    const kiv::cli::Arguments arguments = {
        "kiv_macos_helper",        "apply-text-multi-patch",
        "--previous-text-base64",  kiv::text::encodeBase64(c.previous),
        "--next-text-base64",      kiv::text::encodeBase64(c.next),
        "--require-frontmost-app", "Notes"};
    for (auto _ : state) {
        state.PauseTiming();
        kiv::platform::sim::Desktop desktop;
        desktop.focus->value = c.previous;
        desktop.focus->selection = kiv::platform::Range{kiv::text::utf16Length(c.previous), 0};
        kiv::platform::sim::SimulatedDesktop simulated(desktop);
        kiv::platform::Platform platform = simulated.platform();
        state.ResumeTiming();
        if (kiv::cli::run(arguments, platform) != 0) {
            state.SkipWithError("the correction failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(c.previous.size()));
}

}  // namespace

BENCHMARK(computeMultiPatchesOfSize)
    ->Arg(1 << 10)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(fullCorrectionOfSize)
    ->Arg(1 << 10)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
