#!/usr/bin/env bash
# The tool's main job on a real X desktop: a private virtual X server with its own session and
# accessibility buses, a window manager and our GTK test app. The helper inserts and corrects a
# dictated text in the app's entry; a screenshot of the field after the correction is written to
# build/real-desktop.png. Expects the build of scripts/demo.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/private-desktop.sh
start_private_desktop

run() {
    printf '\n$ kiv_macos_helper %s\n' "$*"
    "$helper" "$@" || true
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
