#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs every test, runs every test again
# under AddressSanitizer + UndefinedBehaviorSanitizer, and gives every fuzz target a short run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)

echo "== build and test"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== build and test under AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

if compgen -G "fuzz/*.cpp" >/dev/null; then
    echo "== short fuzz runs"
    CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKIV_FUZZ=ON -DKIV_TESTS=OFF
    for target in build-fuzz/fuzz/fuzz_*; do
        [[ -x "$target" ]] || continue
        echo "-- $(basename "$target")"
        "$target" -runs="${KIV_FUZZ_RUNS:-50000}" -max_total_time=60 -print_final_stats=0 2>&1 | tail -n 2
    done
fi
