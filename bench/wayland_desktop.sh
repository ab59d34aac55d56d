#!/usr/bin/env bash
# The helper on a private headless sway (scripts/private-desktop.sh: sway as an unprivileged user,
# the buses, a keyboard held on the seat and our GTK test app natively on Wayland), next to `true`,
# wtype and wl-copy in the same run:
#   - frontmost-app and focused-element-point against `true`;
#   - typing 200 mixed characters (accents, CJK, emoji with skin tones, flags, combining marks)
#     with type-text against wtype, and whether every character arrived;
#   - paste-text of the same text against wl-copy (which only sets the clipboard);
#   - insert-text and a one-word apply-text-multi-patch in the test app's entry.
# Wall times are medians of interleaved runs.
#
# bench/wayland_desktop.sh BUILD_DIR   (RUNS=N runs per command, default 30; TYPE_RUNS=N for the
# typing, default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
export KIV_BUILD=$1
runs=${RUNS:-30}
type_runs=${TYPE_RUNS:-5}
source scripts/private-desktop.sh
start_private_sway_desktop
"$helper" request-accessibility >/dev/null
ask "focus entry" >/dev/null

time_run() {
    local start=${EPOCHREALTIME//[!0-9]/}
    "$@" >/dev/null 2>&1 || true
    elapsed=$((${EPOCHREALTIME//[!0-9]/} - start))
}
declare -A samples=()
sample() { samples[$1]+=" $elapsed"; }
median() {
    local middle
    middle=$(tr ' ' '\n' <<<"${samples[$1]}" | sed '/^$/d' | sort -n |
        awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
    awk -v us="$middle" 'BEGIN {printf "%.2f", us / 1000}'
}
field_text() { ask get | cut -d' ' -f1 | base64 -d; }
reset_field() { ask "set $(b64 "$1") ${#1}" >/dev/null; }
# settled EXPECTED: whether the entry shows EXPECTED within a second (the keys of a run may still
# be on their way when it exits).
settled() {
    for _ in $(seq 20); do
        [[ "$(field_text)" == "$1" ]] && return 0
        sleep 0.05
    done
    return 1
}

echo "== the helper on a private headless sway ($WAYLAND_DISPLAY), medians of $runs runs"
printf '%-52s %9s\n' "command" "median ms"
field="I saw a cat"
for ((round = 0; round < runs; round++)); do
    time_run /bin/true && sample true
    time_run "$helper" frontmost-app && sample frontmost
    reset_field "$field"
    time_run "$helper" focused-element-point && sample point
    time_run "$helper" insert-text --text-base64 "$(b64 " today")" && sample insert
    reset_field "$field"
    time_run "$helper" apply-text-multi-patch --previous-text-base64 "$(b64 "$field")" \
        --next-text-base64 "$(b64 "I saw the cat")" && sample patch
done
printf '%-52s %9s\n' "/bin/true" "$(median true)" \
    "kiv_macos_helper frontmost-app" "$(median frontmost)" \
    "kiv_macos_helper focused-element-point" "$(median point)" \
    "kiv_macos_helper insert-text" "$(median insert)" \
    "kiv_macos_helper apply-text-multi-patch (one word)" "$(median patch)"

mixed=$(printf 'aé日👍🏽b\u0301ñ🇫🇷z語 %.0s' $(seq 20))
echo
echo "== 200 mixed characters into the entry, medians of $type_runs runs"
printf '%-52s %9s %7s\n' "command" "median ms" "intact"
declare -A intact=()
for ((round = 0; round < type_runs; round++)); do
    for tool in helper wtype paste wl-copy; do
        reset_field ""
        case $tool in
            helper) time_run "$helper" type-text --text-base64 "$(b64 "$mixed")" ;;
            wtype) time_run wtype "$mixed" ;;
            paste) time_run "$helper" paste-text --text-base64 "$(b64 "$mixed")" ;;
            wl-copy) time_run wl-copy "$mixed" ;;
        esac
        sample "type-$tool"
        [[ $tool == wl-copy ]] && continue
        settled "$mixed" && intact[$tool]=$((${intact[$tool]:-0} + 1))
    done
done
printf '%-52s %9s %7s\n' "kiv_macos_helper type-text" "$(median type-helper)" \
    "${intact[helper]:-0}/$type_runs" \
    "wtype" "$(median type-wtype)" "${intact[wtype]:-0}/$type_runs" \
    "kiv_macos_helper paste-text" "$(median type-paste)" "${intact[paste]:-0}/$type_runs" \
    "wl-copy (sets the clipboard only)" "$(median type-wl-copy)" ""
