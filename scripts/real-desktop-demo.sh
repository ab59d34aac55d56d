#!/usr/bin/env bash
# The tool's main job on a real X desktop: a private virtual X server with its own session and
# accessibility buses, a window manager and our GTK test app. The helper inserts and corrects a
# dictated text in the app's entry; a screenshot of the field after the correction is written to
# build/real-desktop.png. Expects the build of scripts/demo.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
helper=build/kiv_macos_helper/kiv_macos_helper
app=build/tests/x11/kiv_test_app
cmake --build build --target kiv_macos_helper kiv_test_app >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
    exec 5>&- 2>/dev/null || true
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# wait_for FILE: until FILE has content, for at most 10 s.
wait_for() {
    for _ in $(seq 100); do [[ -s "$1" ]] && return 0; sleep 0.1; done
    echo "real desktop: $1 stayed empty" >&2
    return 1
}

Xvfb -displayfd 3 -screen 0 1024x400x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"
dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
pids+=($!)
wait_for "$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
unset AT_SPI_BUS NO_AT_BRIDGE
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
pids+=($!)
gdbus wait --session --timeout 10 org.a11y.Bus
mkfifo "$work/app-in"
"$app" <"$work/app-in" >"$work/app-out" 2>"$work/app.log" &
pids+=($!)
exec 5>"$work/app-in"
wait_for "$work/app-out"

b64() { printf '%s' "$1" | base64 -w0; }
run() {
    printf '\n$ kiv_macos_helper %s\n' "$*"
    "$helper" "$@" || true
}
# ask LINE: sends one command to the app and prints its answer line.
ask() {
    local before
    before=$(wc -l <"$work/app-out")
    echo "$1" >&5
    for _ in $(seq 100); do
        (($(wc -l <"$work/app-out") > before)) && break
        sleep 0.05
    done
    tail -n 1 "$work/app-out"
}
field() {
    ask sync >/dev/null
    printf 'entry now: %s\n' "$(ask get | cut -d' ' -f1 | base64 -d)"
}

echo "== the helper on a real X desktop ($DISPLAY)"
run permission-status
run request-accessibility
run frontmost-app
run insert-text --text-base64 "$(b64 'Dictated: hello wörld 👋🏽')"
field
run apply-text-multi-patch --previous-text-base64 "$(b64 'Dictated: hello wörld 👋🏽')" \
    --next-text-base64 "$(b64 'Dictated: hallo world 👋🏽!')"
field
run focused-element-point
import -window root -crop 1024x120+0+0 build/real-desktop.png
echo "screenshot of the field after the correction: build/real-desktop.png"
