#!/usr/bin/env bash
# The benchmarks: installs what is missing, builds Release in build-bench, runs every benchmark
# binary, then reports the peak memory of the multi-patch alignment's worst case.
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
