#!/usr/bin/env bash
# What thousands of helper runs cost the application in front, on a private X desktop: the GTK
# test app's CPU time for the same 200 keystrokes before and after RUNS (default 2000) helper runs
# against it (the middle of nine measurements each), and whether 200 mixed characters typed by the
# helper arrive intact.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-2000}
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
source scripts/private-desktop.sh
start_private_desktop

keystrokes=$(printf 'abcdefghij%.0s' $(seq 20))
typing_cost() {
    ask "focus textview" >/dev/null
    ask "set  0" >/dev/null
    local before after
    before=$(ask cpu)
    "$helper" type-text --text-base64 "$(b64 "$keystrokes")" >/dev/null
    ask sync >/dev/null
    after=$(ask cpu)
    echo $((after - before))
}

# median_typing_cost: the middle one of nine measurements (they scatter widely), after all nine
# in order on standard error.
median_typing_cost() {
    local samples
    samples=$(for _ in $(seq 9); do typing_cost; done | sort -n)
    echo "  samples:" $samples >&2
    sed -n 5p <<<"$samples"
}

"$helper" request-accessibility >/dev/null
first=$(median_typing_cost)
echo "app CPU for 200 keystrokes before (median of 9): ${first} us"
start=$(date +%s.%N)
for ((i = 0; i < runs; i += 2)); do
    "$helper" focused-element-point >/dev/null
    "$helper" paste-text --text-base64 "$(b64 "run $i")" >/dev/null
done
end=$(date +%s.%N)
echo "$runs helper runs: $(echo "$end - $start" | bc) s"
second=$(median_typing_cost)
echo "app CPU for 200 keystrokes after (median of 9): ${second} us"

mixed=$(printf 'aé日👍🏽b\u0301ñ🇫🇷z %.0s' $(seq 20))
ask "set  0" >/dev/null
"$helper" type-text --text-base64 "$(b64 "$mixed")" >/dev/null
ask sync >/dev/null
typed=$(ask get | cut -d' ' -f1 | base64 -d)
if [[ "$typed" == "$mixed" ]]; then
    echo "200 mixed characters typed intact"
else
    echo "typed text differs: $typed"
    exit 1
fi
