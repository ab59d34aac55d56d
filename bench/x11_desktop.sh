#!/usr/bin/env bash
# The helper on a private X desktop (scripts/private-desktop.sh: Xvfb, the buses, a window manager
# and our GTK test app), next to `true` and xdotool in the same run:
#   - reading the desktop: frontmost-app and mouse-location against xdotool's equivalents;
#   - typing 200 mixed characters (accents, CJK, emoji with skin tones, flags, combining marks)
#     with type-text against xdotool type, and whether every character arrived;
#   - focused-element-point, insert-text and a one-word apply-text-multi-patch in the test app's
#     entry, as wall time and as wall time less the waits the command is required to make (the
#     sleeps the simulated desktop records for the same command on the same field);
#   - instructions per run (callgrind), where valgrind is installed.
# Wall times are medians of interleaved runs: a change in the machine's load weighs on every
# command alike.
#
# bench/x11_desktop.sh BUILD_DIR   (RUNS=N runs per command, default 30; TYPE_RUNS=N for the
# typing, default 5; KIV_HELPER=PATH measures another helper build instead of BUILD_DIR's;
# KIV_COMPARE=PATH measures that helper too, interleaved with the first, rows marked "(compared)")
set -euo pipefail
cd "$(dirname "$0")/.."
export KIV_BUILD=$1
runs=${RUNS:-30}
type_runs=${TYPE_RUNS:-5}
source scripts/private-desktop.sh
sim=$kiv_build/tools/kiv-sim/kiv-sim
start_private_desktop
"$helper" request-accessibility >/dev/null
ask "focus entry" >/dev/null

# The helpers measured, each with the name its rows carry and the key its samples go under.
helpers=("$helper")
labels=("kiv_macos_helper")
if [[ -n ${KIV_COMPARE:-} ]]; then
    helpers+=("$KIV_COMPARE")
    labels+=("kiv_macos_helper (compared)")
fi

# time_run CMD...: the wall time of one run in microseconds, in $elapsed. The shell's own clock,
# so no process is started to read it.
time_run() {
    local start=${EPOCHREALTIME//[!0-9]/}
    "$@" >/dev/null 2>&1 || true
    elapsed=$((${EPOCHREALTIME//[!0-9]/} - start))
}

# median NAME: the middle of the samples collected under NAME (microseconds), in ms.
declare -A samples=()
median() {
    local middle
    middle=$(tr ' ' '\n' <<<"${samples[$1]}" | sed '/^$/d' | sort -n |
        awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
    awk -v us="$middle" 'BEGIN {printf "%.2f", us / 1000}'
}
sample() { samples[$1]+=" $elapsed"; }
ms_minus() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a - b}'; }

# required_waits ARGS...: the sleeps, in ms, that the command makes on the simulated desktop whose
# field holds the same text as the test app's entry ($field, caret at its end).
required_waits() {
    local desktop=$work/bench-desktop.json timeline=$work/bench-timeline.jsonl
    printf '{"focus": {"value": "%s", "selection": {"location": %d, "length": 0}}}' \
        "$field" "${#field}" >"$desktop"
    "$sim" --desktop "$desktop" --timeline "$timeline" -- "$@" >/dev/null 2>&1 || true
    sed -n 's/.*"kind":"sleep".*"seconds":\([-0-9.e]*\).*/\1/p' "$timeline" |
        awk '{s += $1} END {printf "%.2f", s * 1000}'
}

field_text() { ask get | cut -d' ' -f1 | base64 -d; }
reset_field() { ask "set $(b64 "$1") ${#1}" >/dev/null; }

echo "== the helper on a private X desktop ($DISPLAY), medians of $runs interleaved runs"
printf '%-52s %9s %10s\n' "command" "median ms" "over true"
for ((round = 0; round < runs; round++)); do
    time_run /bin/true && sample true
    for h in "${!helpers[@]}"; do
        time_run "${helpers[h]}" frontmost-app && sample "frontmost$h"
        time_run "${helpers[h]}" mouse-location && sample "mouse$h"
    done
    time_run xdotool getactivewindow getwindowname && sample xdo-frontmost
    time_run xdotool getmouselocation && sample xdo-mouse
done
base=$(median true)
row() { printf '%-52s %9s %10s\n' "$1" "$(median "$2")" "$(ms_minus "$(median "$2")" "$base")"; }
row /bin/true true
for h in "${!helpers[@]}"; do row "${labels[h]} frontmost-app" "frontmost$h"; done
row "xdotool getactivewindow getwindowname" xdo-frontmost
for h in "${!helpers[@]}"; do row "${labels[h]} mouse-location" "mouse$h"; done
row "xdotool getmouselocation" xdo-mouse

# Ten characters, twenty times: plain letters, a precomposed accent, CJK, a thumbs up with a skin
# tone, a letter with a combining acute, a flag, a space.
mixed=$(printf 'aé日👍🏽b\u0301ñ🇫🇷z語 %.0s' $(seq 20))
echo
echo "== typing 200 mixed characters into the entry, medians of $type_runs runs"
printf '%-52s %9s %9s %9s %7s\n' "command" "median ms" "waits ms" "rest ms" "intact"
declare -A intact=()
tools=("${!helpers[@]}" xdo xdo0)
for ((round = 0; round < type_runs; round++)); do
    for tool in "${tools[@]}"; do
        reset_field ""
        case $tool in
            xdo) time_run xdotool type "$mixed" ;;
            xdo0) time_run xdotool type --delay 0 "$mixed" ;;
            *) time_run "${helpers[tool]}" type-text --text-base64 "$(b64 "$mixed")" ;;
        esac
        sample "type-$tool"
        ask sync >/dev/null
        [[ "$(field_text)" == "$mixed" ]] && intact[$tool]=$((${intact[$tool]:-0} + 1))
    done
done
field=""
type_waits=$(required_waits type-text --text-base64 "$(b64 "$mixed")")
for h in "${!helpers[@]}"; do
    printf '%-52s %9s %9s %9s %7s\n' "${labels[h]} type-text" "$(median "type-$h")" \
        "$type_waits" "$(ms_minus "$(median "type-$h")" "$type_waits")" \
        "${intact[$h]:-0}/$type_runs"
done
printf '%-52s %9s %9s %9s %7s\n' "xdotool type (its default 12 ms between keys)" \
    "$(median type-xdo)" "" "" "${intact[xdo]:-0}/$type_runs"
printf '%-52s %9s %9s %9s %7s\n' "xdotool type --delay 0" "$(median type-xdo0)" "" "" \
    "${intact[xdo0]:-0}/$type_runs"

# A field holding a sentence, caret at its end; each command acts on it as a host would.
field="I saw a cat"
insert_args=(insert-text --text-base64 "$(b64 " today")")
patch_args=(apply-text-multi-patch --previous-text-base64 "$(b64 "$field")"
    --next-text-base64 "$(b64 "I saw the cat")")
echo
echo "== in the test app's entry (\"$field\"), medians of $runs interleaved runs"
printf '%-52s %9s %9s %9s %10s\n' "command" "median ms" "waits ms" "rest ms" "rest-true"
wrong=()
for ((round = 0; round < runs; round++)); do
    time_run /bin/true && sample true2
    for h in "${!helpers[@]}"; do
        reset_field "$field"
        time_run "${helpers[h]}" focused-element-point && sample "point$h"
        time_run "${helpers[h]}" "${insert_args[@]}" && sample "insert$h"
        [[ "$(field_text)" == "$field today" ]] || wrong+=("${labels[h]} insert-text")
        reset_field "$field"
        time_run "${helpers[h]}" "${patch_args[@]}" && sample "patch$h"
        [[ "$(field_text)" == "I saw the cat" ]] || wrong+=("${labels[h]} apply-text-multi-patch")
    done
done
base=$(median true2)
point_waits=$(required_waits focused-element-point)
insert_waits=$(required_waits "${insert_args[@]}")
patch_waits=$(required_waits "${patch_args[@]}")
for row in "point:focused-element-point" "insert:insert-text" "patch:apply-text-multi-patch"; do
    name=${row%%:*} command=${row#*:} waits_name=${row%%:*}_waits
    for h in "${!helpers[@]}"; do
        rest=$(ms_minus "$(median "$name$h")" "${!waits_name}")
        printf '%-52s %9s %9s %9s %10s\n' "${labels[h]} $command" "$(median "$name$h")" \
            "${!waits_name}" "$rest" "$(ms_minus "$rest" "$base")"
    done
done
printf '%-52s %9s\n' "/bin/true" "$base"
if ((${#wrong[@]})); then
    echo "runs that left the field wrong: ${wrong[*]}"
fi

# Instruction counts do not depend on the machine's load: the same binary and arguments on the
# same desktop give nearly the same figure run after run.
if command -v valgrind >/dev/null; then
    echo
    echo "== instructions per run on the X desktop (callgrind)"
    count() {
        valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
            sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
    }
    printf '%-52s %12s\n' "true" "$(count /bin/true)"
    printf '%-52s %12s\n' "xdotool getactivewindow getwindowname" \
        "$(count xdotool getactivewindow getwindowname)"
    for h in "${!helpers[@]}"; do
        for command in frontmost-app mouse-location permission-status focused-element-point; do
            printf '%-52s %12s\n' "${labels[h]} $command" "$(count "${helpers[h]}" "$command")"
        done
        reset_field "$field"
        printf '%-52s %12s\n' "${labels[h]} insert-text" \
            "$(count "${helpers[h]}" "${insert_args[@]}")"
        reset_field "$field"
        printf '%-52s %12s\n' "${labels[h]} apply-text-multi-patch" \
            "$(count "${helpers[h]}" "${patch_args[@]}")"
        reset_field ""
        printf '%-52s %12s\n' "${labels[h]} type-text (200 characters)" \
            "$(count "${helpers[h]}" type-text --text-base64 "$(b64 "$mixed")")"
    done
fi
