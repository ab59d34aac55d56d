#!/usr/bin/env bash
# fuzz.sh [SECONDS]: a longer fuzzing session. Builds the fuzz targets (as test.sh does), then runs
# each one for SECONDS (default 300) on its own corpus in build-fuzz/corpus/<name>, which grows from
# run to run. A target that finds a fault leaves the input in build-fuzz/crash-* and the script
# goes on with the others; it exits 1 if any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
scripts/install-deps.sh

CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIV_FUZZ=ON -DKIV_TESTS=OFF

failed=()
for target in build-fuzz/fuzz/fuzz_*; do
    [[ -x "$target" ]] || continue
    name=$(basename "$target")
    name=${name#fuzz_}
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    echo "== $name: ${seconds} s, corpus $corpus"
    if ! "$target" "$corpus" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix=build-fuzz/ 2>&1 | tail -n 12; then
        failed+=("$name")
    fi
done

if ((${#failed[@]} > 0)); then
    echo "faults found by: ${failed[*]}"
    exit 1
fi
