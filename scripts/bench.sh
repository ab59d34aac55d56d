#!/usr/bin/env bash
# The benchmarks: installs what is missing, builds Release in build-bench, runs every benchmark
# binary, reports the peak memory of the multi-patch alignment's worst case, measures whole
# helper processes against `true` without a desktop (wall time, peak memory, and instructions where
# valgrind is), and then the helper on a private X desktop next to xdotool (bench/x11_desktop.sh)
# and on a headless sway next to wtype and wl-copy (bench/wayland_desktop.sh), and last the helper
# in the applications of the end-to-end tests on each private desktop (bench/app_bench): one table
# per desktop and application, each command's wall time, its required waits, its cost over `true`,
# the desktop's own tool beside it and how many runs left the field intact.
# Extra arguments go to every benchmark binary (for example --benchmark_filter=emoji).
#
# Narrowing, by environment:
#   BENCH_PARTS=micro,process,desktop,apps   the parts to run (default all of them)
#   BENCH_DESKTOPS=x11,sway,mutter,kwin     the applications' desktops (default all four)
#   BENCH_APPS=Mousepad,Chromium             only these applications, where their desktop has them
#   RUNS=N (200 processes; 10 per command in the applications), TYPE_RUNS=N (typing, default 3),
#   X11_RUNS, WAYLAND_RUNS (bench/x11_desktop.sh, bench/wayland_desktop.sh), KIV_HELPER=PATH (the
#   helper the applications' tables measure, default build-bench's).
# The applications' part takes about 12 minutes with the defaults (23 applications on four
# desktops); KWrite, the browsers and the typing peers (xdotool types at 12 ms a key) take longest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DKIV_BENCH=ON -DKIV_TESTS=OFF

parts=",${BENCH_PARTS:-micro,process,desktop,apps},"
part() { [[ $parts == *",$1,"* ]]; }

if part micro; then
    for binary in build-bench/bench/bench_*; do
        [[ -x "$binary" ]] || continue
        echo "== $(basename "$binary")"
        "$binary" "$@"
    done
fi

# Peak resident memory of one process running only the given case, against a run that measures
# nothing (the process's own baseline).
if part micro && [[ -x /usr/bin/time && -x build-bench/bench/bench_multipatch ]]; then
    echo "== peak memory (maximum resident set size)"
    for case in none worst_case_400x500/fast worst_case_400x500/reference; do
        /usr/bin/time -f "$case: %M KiB" build-bench/bench/bench_multipatch \
            --benchmark_filter="^$case\$" --benchmark_min_time=0.05 2>&1 >/dev/null | tail -n 1
    done
fi

# Without a display, whatever the calling session has: the helper then loads no X library.
if part process; then
    echo "== whole processes (RUNS=${RUNS:-200} each)"
    env -u DISPLAY build-bench/bench/process_cost build-bench/tools/kiv-sim/kiv-sim \
        build-bench/kiv_macos_helper/kiv_macos_helper "${RUNS:-200}"
fi

# Instruction counts do not depend on the machine's load: the same binary and arguments give the
# same figure run after run.
if part process && command -v valgrind >/dev/null; then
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
if part desktop; then
    echo
    RUNS=${X11_RUNS:-30} bash bench/x11_desktop.sh build-bench
    echo
    RUNS=${WAYLAND_RUNS:-30} bash bench/wayland_desktop.sh build-bench
fi

# The applications of the end-to-end tests, per desktop as tests/x11/CMakeLists.txt lists them.
part apps || exit 0
echo
declare -A desktop_apps=(
    [x11]="Mousepad GnomeTextEditor FeatherPad Chromium ChromiumManyElements EditsOnlyEntry XTerm
           LXTerminal FirefoxTextArea FirefoxInput FirefoxRichText Gtk4Entry Gedit Geany KWrite
           LibreOfficeWriter"
    [sway]="Mousepad Gtk4Entry FeatherPad"
    [mutter]="Mousepad FeatherPad"
    [kwin]="Gtk4Entry FeatherPad"
)
wanted=",${BENCH_APPS:-},"
status=0
bench_desktops=${BENCH_DESKTOPS:-x11,sway,mutter,kwin}
for desktop in ${bench_desktops//,/ }; do
    apps=()
    for app in ${desktop_apps[$desktop]:-}; do
        [[ $wanted == ",," || $wanted == *",$app,"* ]] && apps+=("$app")
    done
    ((${#apps[@]})) || continue
    build-bench/bench/app_bench "${KIV_HELPER:-build-bench/kiv_macos_helper/kiv_macos_helper}" \
        build-bench/tools/kiv-sim/kiv-sim "$desktop" "${RUNS:-10}" "${TYPE_RUNS:-3}" "${apps[@]}" ||
        status=1
done
exit $status
