#!/usr/bin/env bash
# Measures the running calmora program against the floor (bench/floor), in
# one run on a private desktop: start-up, memory with the main window and
# with the break window too, CPU with the main window shown, and CPU and
# wake-ups with every window hidden.
#
#   bash bench/app_bench.sh            (after bash scripts/build.sh)
#
# BUILD_DIR picks another build folder; STARTS, SHOWN_SECS and HIDDEN_SECS
# shorten a trial run (defaults 5, 30 and 60).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
calmora=$build/calmora
floor=$build/bench/calmora_floor
probe=$build/bench/launch_probe
starts=${STARTS:-5}
shown_secs=${SHOWN_SECS:-30}
hidden_secs=${HIDDEN_SECS:-60}
settle_secs=5

source "$here/lib/session.sh"
source "$here/lib/process_tree.sh"
source "$here/lib/program.sh"

# The start-up figures: one warm-up pair, then $starts pairs.
measure_starts() {
  local i
  : >"$work/starts"
  for ((i = 0; i <= starts; i++)); do
    launch_floor
    local floor_script floor_frame
    floor_script=$(field marker) floor_frame=$(field frame1)
    stop_program "$program_pid"
    launch_calmora
    [ $i -gt 0 ] && echo "$floor_script $floor_frame $(field frame1) $(field frame2)" >>"$work/starts"
    stop_program "$program_pid"
  done
  for column in 1 2 3 4; do
    starts_median[column]=$(awk -v c=$column '{ print $c }' "$work/starts" | median)
  done
  echo "start-up runs (floor script, floor frame, calmora clock, calmora first tick):" >&2
  sed 's/^/  /' "$work/starts" >&2
}

# Memory after $shown_secs with the window shown, CPU over $hidden_secs
# still shown, then CPU and wake-ups over $hidden_secs once it is hidden.
# Sets pss_kib, shown_cpu_pct, cpu_pct, switches_per_s.
measure_shown_then_hidden() { # title
  wait_until "$shown_secs"
  pss_kib=$(tree_pss_kib "$program_pid")
  echo "$1 shown: $(tree_pss_detail "$program_pid")" >&2
  echo "$1 web processes: $(tree_count "$program_pid" WebKitWebProc)" >&2
  measure_cpu "$hidden_secs"
  shown_cpu_pct=$cpu_pct
  wmctrl -c "$1"
  sleep $settle_secs
  measure_cpu "$hidden_secs"
  stop_program "$program_pid"
}

# Overtime after one minute of activity opens the break window; memory is
# read $shown_secs after it appeared. Sets break_pss_kib.
measure_break_window() {
  settings_json='{"activeMin": 1}' launch_calmora
  local window=""
  for _ in $(seq 600); do
    window=$(xdotool search --name "Calmora — break" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "the break window did not open" >&2; exit 1; }
  launched_at=$SECONDS
  wait_until "$shown_secs"
  break_pss_kib=$(tree_pss_kib "$program_pid")
  echo "Calmora main + break: $(tree_pss_detail "$program_pid")" >&2
  echo "Calmora main + break web processes: $(tree_count "$program_pid" WebKitWebProc)" >&2
  stop_program "$program_pid"
}

fresh_home "$work/home"  # the bus and what it starts keep their files there too
session_start "$work"
keep_active &
mover_pid=$!

declare -a starts_median
measure_starts
launch_floor
measure_shown_then_hidden Floor
floor_pss=$pss_kib floor_shown_cpu=$shown_cpu_pct floor_cpu=$cpu_pct floor_switches=$switches_per_s
launch_calmora
measure_shown_then_hidden Calmora
calmora_pss=$pss_kib calmora_shown_cpu=$shown_cpu_pct calmora_cpu=$cpu_pct calmora_switches=$switches_per_s
measure_break_window

echo
echo "Start-up medians of $starts runs; the floor's script ran at ${starts_median[1]} s and its output was on screen at ${starts_median[2]} s;"
echo "calmora's clock was first on screen at ${starts_median[3]} s."
echo
echo "| figure | floor | calmora | ratio | target | met |"
echo "|---|---|---|---|---|---|"
row "exec → first tick on screen (floor: first script)" "${starts_median[1]}" "${starts_median[4]}" s plus 0.2
row "PSS, main window, after ${shown_secs} s" "$(mib "$floor_pss")" "$(mib "$calmora_pss")" MiB times 1.2 248
row "PSS, main + break window" "$(mib "$floor_pss")" "$(mib "$break_pss_kib")" MiB times 1.5 248
row "CPU shown, over ${hidden_secs} s" "$floor_shown_cpu" "$calmora_shown_cpu" "%" none ""
row "CPU hidden, over ${hidden_secs} s" "$floor_cpu" "$calmora_cpu" "%" at-most 0.23
row "wake-ups hidden (voluntary switches/s)" "$floor_switches" "$calmora_switches" "/s" at-most 7
