#!/usr/bin/env bash
# The tool's main job on the simulated desktop: a short host session, one helper run per step,
# each run continuing from the desktop state the previous one left; then the same job on a real X
# desktop (scripts/real-desktop-demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --demo
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

session=$(mktemp -d)
trap 'rm -rf "$session"' EXIT
desktop=$session/desktop.json
cat >"$desktop" <<'JSON'
{
  "applications": [
    { "pid": 501, "name": "Notes", "bundleIdentifier": "com.example.notes" },
    { "pid": 502, "name": "Mail", "bundleIdentifier": "com.example.mail" }
  ],
  "frontmostPid": 501,
  "focus": { "pid": 501, "role": "AXTextArea", "value": "Note: ", "selection": { "location": 6, "length": 0 } }
}
JSON

b64() { printf '%s' "$1" | base64 -w0; }

step() {
    local title=$1
    shift
    printf '\n== %s\n$ kiv-sim --desktop desktop.json -- %s\n' "$title" "$*"
    local status=0
    build/tools/kiv-sim/kiv-sim --desktop "$desktop" --timeline "$session/timeline.jsonl" -- "$@" ||
        status=$?
    printf '(exit status %d)\n' "$status"
}

field() {
    printf 'field now: %s\n' "$(build/tools/kiv-sim/kiv-sim --desktop "$desktop" --show-field)"
}

step "Is the helper allowed to use accessibility?" permission-status
step "Which application is in front?" frontmost-app
field
step "Insert a dictated text through accessibility" \
    insert-text --text-base64 "$(b64 'hello world')" --require-frontmost-app Notes
field
step "The dictation changes its mind: correct only the end" \
    apply-text-diff --previous-text-base64 "$(b64 'hello world')" \
    --next-text-base64 "$(b64 'hello there')" --require-frontmost-app Notes
field
step "Correct a word in the middle, changing only what differs" \
    apply-text-multi-patch --previous-text-base64 "$(b64 'hello there')" \
    --next-text-base64 "$(b64 'hallo there')" --require-frontmost-app Notes
field
step "Type a snippet as key events" type-text --text-base64 "$(b64 ' 👋')"
field
step "Bring Mail to the front" activate-app --app-name mail
step "Paste into Notes, but Notes is no longer in front" \
    paste-text --text-base64 "$(b64 'more')" --require-frontmost-app Notes
field
step "Activate an application that is not running" activate-app --app-name Calendar
scripts/real-desktop-demo.sh
