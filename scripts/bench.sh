#!/usr/bin/env bash
# The benchmarks: installs what is missing, builds Release in build-bench, runs every benchmark
# binary, reports the peak memory of the multi-patch alignment's worst case, measures whole
# helper processes against `true` without a desktop (wall time, peak memory, and instructions where
# valgrind is), and then the helper on a private X desktop next to xdotool (bench/x11_desktop.sh)
# and on a headless sway next to wtype and wl-copy (bench/wayland_desktop.sh).
# Extra arguments go to every benchmark binary (for example --benchmark_filter=emoji).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DKIV_BENCH=ON -DKIV_TESTS=OFF

for binary in build-bench/bench/bench_*; do
    [[ -x "$binary" ]] || continue
    echo "== $(basename "$binary")"
    "$binary" "$@"
done

# Peak resident memory of one process running only the given case, against a run that measures
# nothing (the process's own baseline).
if [[ -x /usr/bin/time && -x build-bench/bench/bench_multipatch ]]; then
    echo "== peak memory (maximum resident set size)"
    for case in none worst_case_400x500/fast worst_case_400x500/reference; do
        /usr/bin/time -f "$case: %M KiB" build-bench/bench/bench_multipatch \
            --benchmark_filter="^$case\$" --benchmark_min_time=0.05 2>&1 >/dev/null | tail -n 1
    done
fi

# Without a display, whatever the calling session has: the helper then loads no X library.
echo "== whole processes (RUNS=${RUNS:-200} each)"
env -u DISPLAY build-bench/bench/process_cost build-bench/tools/kiv-sim/kiv-sim \
    build-bench/kiv_macos_helper/kiv_macos_helper "${RUNS:-200}"

# Instruction counts do not depend on the machine's load: the same binary and arguments give the
# same figure run after run.
if command -v valgrind >/dev/null; then
    echo "== instructions per run (callgrind)"
    count() {
        valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
            sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
    }
    printf '%-48s %12s\n' "true" "$(count /bin/true)"
    printf '%-48s %12s\n' "helper, no desktop: frontmost-app" \
        "$(unset DISPLAY && count build-bench/kiv_macos_helper/kiv_macos_helper frontmost-app)"
    printf '%-48s %12s\n' "kiv-sim: apply-text-multi-patch (one word)" \
        "$(count build-bench/tools/kiv-sim/kiv-sim -- apply-text-multi-patch \
            --previous-text-base64 "$(printf 'I saw a cat' | base64 -w0)" \
            --next-text-base64 "$(printf 'I saw the cats' | base64 -w0)")"
fi

# The same helper on a private X desktop, next to xdotool (X11_RUNS runs of each command there),
# and on a headless sway, next to wtype and wl-copy (WAYLAND_RUNS).
echo
RUNS=${X11_RUNS:-30} bash bench/x11_desktop.sh build-bench
echo
RUNS=${WAYLAND_RUNS:-30} bash bench/wayland_desktop.sh build-bench
