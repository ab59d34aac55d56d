# Bring-up of a private X desktop for the demo and the cost measurement: a virtual X server, a
# session bus, the accessibility bus, a window manager and our GTK test app, all stopped on exit;
# or the same on a headless sway (run as user nobody when this runs as root, which sway refuses)
# with a keyboard held on its seat. Sourced; defines start_private_desktop,
# start_private_sway_desktop, ask LINE, b64 TEXT and $helper. KIV_BUILD names the build folder
# (default build); KIV_HELPER another helper to drive (default the build's).
kiv_build=${KIV_BUILD:-build}
helper=${KIV_HELPER:-$kiv_build/kiv_macos_helper/kiv_macos_helper}
app=$kiv_build/tests/x11/kiv_test_app
seat_keyboard=$kiv_build/tests/wayland/kiv_seat_keyboard
cmake --build "$kiv_build" --target kiv_macos_helper kiv_test_app kiv_seat_keyboard >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
    exec 5>&- 2>/dev/null || true
    exec 6>&- 2>/dev/null || true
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

# start_buses: the session bus and the accessibility bus.
start_buses() {
    dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
    pids+=($!)
    wait_for "$work/bus"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS
    unset AT_SPI_BUS NO_AT_BRIDGE
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    pids+=($!)
    gdbus wait --session --timeout 10 org.a11y.Bus
}

start_test_app() {
    mkfifo "$work/app-in"
    "$app" <"$work/app-in" >"$work/app-out" 2>"$work/app.log" &
    pids+=($!)
    exec 5>"$work/app-in"
    wait_for "$work/app-out"
}

start_private_sway_desktop() {
    local runtime=$work/sway-runtime
    mkdir -m 700 "$runtime"
    printf 'output HEADLESS-1 resolution 1280x800\nxwayland disable\ndefault_border none\n' \
        >"$work/sway.conf"
    chmod 755 "$work"
    chmod 644 "$work/sway.conf"
    local as_nobody=()
    if ((EUID == 0)); then
        chown 65534:65534 "$runtime"
        as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_NO_HARDWARE_CURSORS=1 \
        "${as_nobody[@]}" sway --config "$work/sway.conf" >"$work/sway.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        compgen -G "$runtime/sway-ipc.*.sock" >/dev/null && [[ -S $runtime/wayland-1 ]] && break
        sleep 0.1
    done
    export WAYLAND_DISPLAY=$runtime/wayland-1 SWAYSOCK
    SWAYSOCK=$(compgen -G "$runtime/sway-ipc.*.sock")
    export XDG_RUNTIME_DIR=$work/runtime GDK_BACKEND=wayland QT_QPA_PLATFORM=wayland
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY
    start_buses
    # A headless seat has no keyboard, and GTK shows no focus until one is there.
    mkfifo "$work/keyboard-in"
    "$seat_keyboard" <"$work/keyboard-in" >"$work/keyboard-out" 2>"$work/keyboard.log" &
    pids+=($!)
    exec 6>"$work/keyboard-in"
    wait_for "$work/keyboard-out"
    start_test_app
}

start_private_desktop() {
    Xvfb -displayfd 3 -screen 0 1024x400x24 -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    pids+=($!)
    wait_for "$work/display"
    export DISPLAY=":$(head -n 1 "$work/display")"
    start_buses
    matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
    pids+=($!)
    start_test_app
}
