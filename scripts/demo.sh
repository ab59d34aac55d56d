#!/usr/bin/env bash
# The tool's main job on the simulated desktop: a short host session, one helper run per step,
# each run continuing from the desktop state the previous one left.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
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

step() {
    local title=$1
    shift
    printf '\n== %s\n$ kiv-sim --desktop desktop.json -- %s\n' "$title" "$*"
    local status=0
    build/tools/kiv-sim/kiv-sim --desktop "$desktop" --timeline "$session/timeline.jsonl" -- "$@" ||
        status=$?
    printf '(exit status %d)\n' "$status"
}

step "Is the helper allowed to use accessibility?" permission-status
step "Which application is in front?" frontmost-app
step "Bring Mail to the front" activate-app --app-name mail
step "Paste into Notes, but Notes is no longer in front" \
    paste-text --text-base64 "$(printf 'hello' | base64)" --require-frontmost-app Notes
step "Activate an application that is not running" activate-app --app-name Calendar
