#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs every test, runs every test again
# under AddressSanitizer + UndefinedBehaviorSanitizer, gives every fuzz target a short run, builds
# the other build types with the other compiler, and builds, installs, runs and removes the Debian
# package. Warnings are errors in every build here. Ends with one line counting what passed and
# failed.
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
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_WERROR=ON
run_ctest build

echo "== build and test under AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON -DKIV_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-sanitize

echo "== short fuzz runs"
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIV_FUZZ=ON -DKIV_TESTS=OFF -DKIV_WERROR=ON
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

echo "== the other build types"
# check NAME COMMAND...: one more counted step of the suite.
check() {
    local name=$1
    shift
    if "$@" >"$logs/step.log" 2>&1; then
        echo "-- $name: ok"
        passed=$((passed + 1))
    else
        echo "-- $name: FAILED"
        cat "$logs/step.log"
        failed=$((failed + 1))
    fi
}
check "MinSizeRel with Clang" env CC=clang CXX=clang++ scripts/build.sh build-minsizerel \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DKIV_TESTS=OFF -DKIV_WERROR=ON

echo "== the Debian package: build (Release), install, run, remove"
deb=$logs/package-path
check "package builds" bash -c "scripts/package.sh -DKIV_WERROR=ON >'$deb'"
if [[ -s "$deb" ]]; then
    export DEBIAN_FRONTEND=noninteractive
    check "package installs" apt-get install -y -qq "$(cat "$deb")"
    check "installed helper answers" bash -c \
        'env -u DISPLAY /usr/bin/kiv_macos_helper frontmost-app | grep -qx "{"'
    check "installed manual pages" bash -c 'man -w kiv_macos_helper && man -w kiv-sim'
    check "installed desktop entry names the helper for KWin" bash -c \
        'grep -qx "Exec=/usr/bin/kiv_macos_helper" /usr/share/applications/kiv-macos-helper.desktop'
    check "package uninstalls" bash -c \
        'apt-get remove -y -qq kiv-macos-helper && ! test -e /usr/bin/kiv_macos_helper'
fi

echo "suite: $passed passed, $failed failed"
((failed == 0))
