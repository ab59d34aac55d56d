#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs every test, runs every test again
# under AddressSanitizer + UndefinedBehaviorSanitizer, and gives every fuzz target a short run.
# Ends with one line counting what passed and failed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
passed=0
failed=0

# run_ctest DIR: runs the suite in DIR and adds its counts to the totals.
run_ctest() {
    local status=0
    ctest --test-dir "$1" --output-on-failure -j "$jobs" | tee "$logs/ctest.log" || status=$?
    local summary
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/ctest.log" |
        tail -n 1)
    if [[ -z "$summary" ]]; then
        echo "no test summary from ctest in $1" >&2
        exit 1
    fi
    local failures total
    failures=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
    total=$(sed -E 's/.* tests failed out of ([0-9]+).*/\1/' <<<"$summary")
    passed=$((passed + total - failures))
    failed=$((failed + failures))
    return "$status"
}

echo "== build and test"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest build

echo "== build and test under AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-sanitize

echo "== short fuzz runs"
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIV_FUZZ=ON -DKIV_TESTS=OFF
for target in build-fuzz/fuzz/fuzz_*; do
    [[ -x "$target" ]] || continue
    name=$(basename "$target")
    if "$target" -runs="${KIV_FUZZ_RUNS:-50000}" -max_total_time=60 -print_final_stats=0 \
        >"$logs/$name.log" 2>&1; then
        echo "-- $name: $(tail -n 1 "$logs/$name.log")"
        passed=$((passed + 1))
    else
        echo "-- $name: FAILED"
        cat "$logs/$name.log"
        failed=$((failed + 1))
    fi
done

echo "suite: $passed passed, $failed failed"
((failed == 0))
