#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures the project in DIR and builds it. A folder configured
# before with other options is configured afresh, so that no old option silently stays.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
options="$*"
if [[ ! -f "$dir/build.ninja" || "$(cat "$dir/.kiv-options" 2>/dev/null)" != "$options" ]]; then
    rm -f "$dir/CMakeCache.txt"
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    printf '%s' "$options" >"$dir/.kiv-options"
fi
cmake --build "$dir"
