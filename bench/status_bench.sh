#!/usr/bin/env bash
# Calmora for status bars, with the program released (every window hidden):
# the round trip of `calmora --status` beside `/bin/true` and
# `calmora --version` (process start included), how late `calmora --status --follow` prints a change of phase,
# and the program's wake-ups and bus messages with nobody listening and with
# a follower attached.
#
#   bash bench/status_bench.sh          (after bash scripts/build.sh)
#
# RUNS sets the round trips timed (default 50), SECS each measured span
# (default 120). It takes about five minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
calmora=$build/calmora_quick_release
probe=$build/bench/launch_probe
runs=${RUNS:-50}
secs=${SECS:-120}

source "$here/lib/session.sh"
source "$here/lib/process_tree.sh"
source "$here/lib/program.sh"

# The median wall time of $runs runs of a command, in milliseconds; bash's
# own clock, so that no other process is timed with it.
round_trip_ms() { # command...
  local i start end
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    "$@" >/dev/null
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }'
  done | median
}

fresh_home "$work/home"
session_start "$work"
keep_active &
mover_pid=$!
settings_json='{"telemetryEnabled": false}' launch_calmora
wmctrl -c Calmora
wait_for_log "window process: ended — every window had been hidden"
sleep 5

status_ms=$(round_trip_ms "$calmora" --status)
version_ms=$(round_trip_ms "$calmora" --version)
true_ms=$(round_trip_ms /bin/true)

measure_with_bus "$secs" alone
alone_switches=$switches_per_s alone_cpu=$cpu_pct alone_messages=$messages

# A follower prints each line with the moment it read it.
"$calmora" --status --follow | while IFS= read -r line; do echo "$(date +%s%N) $line"; done >"$work/follow" &
follower=$!
sleep 2
measure_with_bus "$secs" follower
asked=$(date +%s%N)
"$calmora" --take-break
for _ in $(seq 50); do grep -q "Break — " "$work/follow" && break; sleep 0.1; done
printed=$(sed -n 's/^\([0-9]*\) Break — .*/\1/p' "$work/follow" | head -1)
late_ms=$(((printed - asked) / 1000000))
kill "$follower" 2>/dev/null || true
pkill -f -- "--status --follow" 2>/dev/null || true

met() { awk "BEGIN { print ($1) ? \"yes\" : \"no\" }"; }
echo
echo "| figure | measured | beside | target | met |"
echo "|---|---|---|---|---|"
echo "| \`calmora --status\` round trip (median of $runs) | $status_ms ms | \`/bin/true\`: $true_ms ms; \`calmora --version\`: $version_ms ms | ≤ 20 ms | $(met "$status_ms <= 20") |"
echo "| \`--follow\` prints a phase change after | $late_ms ms | – | within a second | $(met "$late_ms <= 1000") |"
echo "| wake-ups, released, nobody listening | $alone_switches /s | with a follower: $switches_per_s /s | no growth | – |"
echo "| CPU, released, nobody listening | $alone_cpu % | with a follower: $cpu_pct % | – | – |"
echo "| bus messages sent over $secs s, nobody listening | $alone_messages | with a follower: $messages | none without a listener | $(met "$alone_messages == 0") |"
