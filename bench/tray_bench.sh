#!/usr/bin/env bash
# The released state (every window hidden, the window process ended) with
# and without a tray: no panel on the bus, then a panel's watcher that the
# icon registers with. Memory, CPU and wake-ups of the process tree, and the
# bus messages the program sends, over two minutes of each.
#
#   bash bench/tray_bench.sh          (after bash scripts/build.sh)
#
# Uses the tests' copy that releases after three seconds. SECS sets the
# measured span (default 120). It takes about six minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
calmora=$build/calmora_quick_release
probe=$build/bench/launch_probe
watcher_template=$here/../tests/support/status_notifier_watcher.py
secs=${SECS:-120}

source "$here/lib/session.sh"
source "$here/lib/process_tree.sh"
source "$here/lib/program.sh"

# Released, then measured; with "panel", a watcher is on the bus first.
# Sets pss, cpu_pct, switches_per_s and messages.
measure() { # panel|none
  local watcher=""
  if [ "$1" = panel ]; then
    /usr/bin/python3 -m dbusmock --template "$watcher_template" >/dev/null 2>&1 &
    watcher=$!
    sleep 1
  fi
  settings_json='{"telemetryEnabled": false}' launch_calmora
  [ "$1" = panel ] && wait_for_log "tray: the icon is in the panel"
  wmctrl -c Calmora
  wait_for_log "window process: ended — every window had been hidden"
  sleep 10
  pss=$(tree_pss_kib "$program_pid")
  measure_with_bus "$secs" "$1"
  echo "$1: $(sed 's/.*member=//' "$work/sent.$1" | sort | uniq -c | tr '\n' ';')" >&2
  stop_program "$program_pid"
  [ -n "$watcher" ] && { kill "$watcher"; wait "$watcher" 2>/dev/null || true; }
  return 0
}

fresh_home "$work/home"
session_start "$work"
keep_active &
mover_pid=$!

measure none
none_pss=$pss none_cpu=$cpu_pct none_switches=$switches_per_s none_messages=$messages
measure panel

echo
echo "| figure, released, over $secs s | no panel | panel with the icon | target | met |"
echo "|---|---|---|---|---|"
row_of() { # figure no-panel panel target met
  printf '| %s | %s | %s | %s | %s |\n' "$@"
}
met() { awk "BEGIN { print ($1) ? \"yes\" : \"no\" }"; }
mib1() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
rate=$(awk -v b="$messages" -v s="$secs" 'BEGIN { printf "%.1f", b * 60 / s }')
row_of PSS "$(mib1 "$none_pss")" "$(mib1 "$pss")" "≤ 12 MiB" "$(met "$pss <= 12 * 1024")"
row_of CPU "$none_cpu %" "$cpu_pct %" "≤ 0.05 %" "$(met "$cpu_pct <= 0.05")"
row_of "wake-ups (voluntary switches/s)" "$none_switches" "$switches_per_s" "no more than without a panel + 0.05" \
  "$(met "$switches_per_s <= $none_switches + 0.05")"
row_of "bus messages sent" "$none_messages" "$messages ($rate a minute)" "one change of the icon a minute" "–"
