# Bring-up of a private X desktop for the demo and the cost measurement: a virtual X server, a
# session bus, the accessibility bus, a window manager and our GTK test app, all stopped on exit.
# Sourced; defines start_private_desktop, ask LINE, b64 TEXT and $helper. KIV_BUILD names the
# build folder (default build); KIV_HELPER another helper to drive (default the build's).
kiv_build=${KIV_BUILD:-build}
helper=${KIV_HELPER:-$kiv_build/kiv_macos_helper/kiv_macos_helper}
app=$kiv_build/tests/x11/kiv_test_app
cmake --build "$kiv_build" --target kiv_macos_helper kiv_test_app >/dev/null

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
    echo "private desktop: $1 stayed empty" >&2
    return 1
}

b64() { printf '%s' "$1" | base64 -w0; }

# ask LINE: sends one command to the test app and prints its answer line.
ask() {
    local before
    before=$(wc -l <"$work/app-out")
    echo "$1" >&5
    for _ in $(seq 200); do
        (($(wc -l <"$work/app-out") > before)) && break
        sleep 0.05
    done
    tail -n 1 "$work/app-out"
}

start_private_desktop() {
    Xvfb -displayfd 3 -screen 0 1024x400x24 -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    pids+=($!)
    wait_for "$work/display"
    export DISPLAY=":$(head -n 1 "$work/display")"
    dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
    pids+=($!)
    wait_for "$work/bus"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS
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
}
