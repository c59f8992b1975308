#!/usr/bin/env bash
# Measures calmora with every window hidden, once its window process has
# ended, side by side with the floor (bench/floor), in one run on a private
# desktop: memory and CPU in that state (the core alone), the way back to a
# shown main page and to the break window, and memory over hide/show cycles.
#
#   bash bench/light_bench.sh          (after bash scripts/build.sh)
#
# The state itself is measured on the program as shipped (a minute's delay);
# the break and the cycles use the tests' copy that releases after three
# seconds. BUILD_DIR picks another build folder; CYCLES shortens a trial run
# (default 20). It takes about ten minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
calmora=$build/calmora
quick=$build/calmora_quick_release
floor=$build/bench/calmora_floor
probe=$build/bench/launch_probe
cycles=${CYCLES:-20}
starts=3
shown_secs=30
release_secs=60
clock_region=140,200,180,65
break_region=150,180,540,320

source "$here/lib/session.sh"
source "$here/lib/process_tree.sh"
source "$here/lib/program.sh"

# Waits until the program's log holds $2 lines containing $1.
wait_for_log() { # text count
  for _ in $(seq 3000); do
    [ "$(grep -cF "$1" "$work/Calmora.log" || true)" -ge "$2" ] && return 0
    sleep 0.1
  done
  echo "never logged: $1" >&2
  exit 1
}

webkit_count() { echo $(($(tree_count "$program_pid" WebKitWebProc) + $(tree_count "$program_pid" WebKitNetworkPr))); }

# A second launch shows the main window again; the probe times it from
# exec to the clock's first frame. Sets resume_secs.
second_launch() { # program
  local line
  line=$("$probe" --title Calmora --region "$clock_region" --frames 1 --owner "$program_pid" \
    --log "$work/second.log" -- "$1") || { echo "the main window did not come back: $line" >&2; exit 1; }
  resume_secs=$(probe_line=$line field frame1)
}

# The floor: exec → its first script (median), its memory shown, and its
# CPU and wake-ups hidden.
measure_floor() {
  local i
  for ((i = 1; i <= starts; i++)); do
    launch_floor
    field marker >>"$work/floor_starts"
    [ $i -lt $starts ] && stop_program "$program_pid"
  done
  floor_script=$(median <"$work/floor_starts")
  wait_until "$shown_secs"
  floor_pss=$(tree_pss_kib "$program_pid")
  wmctrl -c Floor
  sleep 5
  measure_cpu 60
  floor_cpu=$cpu_pct floor_switches=$switches_per_s
  stop_program "$program_pid"
}

# The shipped program: shown, hidden until released, then the released
# state, then shown again by a second launch.
measure_released() {
  launch_calmora
  wait_until "$shown_secs"
  shown_pss=$(tree_pss_kib "$program_pid")
  wmctrl -c Calmora
  local hidden_at=$SECONDS
  wait_for_log "release: every window hidden for $release_secs s" 1
  sleep $((release_secs + 30 - (SECONDS - hidden_at)))
  released_pss=$(tree_pss_kib "$program_pid")
  echo "released: $(tree_pss_detail "$program_pid")" >&2
  echo "released, by kind: $(tree_pss_kinds "$program_pid")" >&2
  released_webkit=$(webkit_count)
  measure_cpu 60
  second_launch "$calmora"
  sleep "$shown_secs"
  reshown_pss=$(tree_pss_kib "$program_pid")
  echo "shown again: $(tree_pss_detail "$program_pid")" >&2
  stop_program "$program_pid"
}

# A one-minute session runs out while released: from the log's "opening
# break window" to the break page's first frame. Sets break_secs.
measure_break() {
  local line
  calmora=$quick settings_json='{"activeMin": 1}' launch_calmora
  wmctrl -c Calmora
  wait_for_log "release: every window hidden" 1
  line=$("$probe" --title "Calmora — break" --region "$break_region" --frames 1 --owner "$program_pid" \
    --after "overtime — opening break window" --log "$work/Calmora.log") ||
    { echo "the break window did not appear: $line" >&2; exit 1; }
  break_secs=$(probe_line=$line field frame1)
  stop_program "$program_pid"
}

# Hide, release, show again: the memory shown after each cycle.
measure_cycles() {
  local i
  calmora=$quick launch_calmora
  for ((i = 1; i <= cycles; i++)); do
    wmctrl -c Calmora
    wait_for_log "release: every window hidden" "$i"
    second_launch "$quick"
    sleep 5
    tree_pss_kib "$program_pid" >>"$work/cycles"
  done
  echo "PSS after each cycle (KiB): $(tr '\n' ' ' <"$work/cycles")" >&2
  first_cycle_pss=$(head -1 "$work/cycles") last_cycle_pss=$(tail -1 "$work/cycles")
  stop_program "$program_pid"
}

fresh_home "$work/home"
session_start "$work"
keep_active &
mover_pid=$!

measure_floor
measure_released
measure_break
measure_cycles

growth=$(awk -v a="$first_cycle_pss" -v b="$last_cycle_pss" 'BEGIN { printf "%.1f", 100 * (b - a) / a }')
echo
echo "The floor's first script ran at $floor_script s (median of $starts); WebKit processes left once released: $released_webkit."
echo
echo "| figure | floor | calmora | ratio | target | met |"
echo "|---|---|---|---|---|---|"
row "PSS, every window hidden ${release_secs} s + 30 s" "$(mib "$floor_pss")" "$(mib "$released_pss")" MiB at-most 12
row "CPU released, over 60 s (floor: hidden)" "$floor_cpu" "$cpu_pct" "%" at-most 0.05
row "wake-ups released, voluntary switches/s (floor: hidden)" "$floor_switches" "$switches_per_s" "/s" at-most 1.1
row "second launch → clock painted (floor: exec → first script)" "$floor_script" "$resume_secs" s plus 0
row "break due → break page painted" "–" "$break_secs" s at-most 1
row "PSS shown (floor: shown)" "$(mib "$floor_pss")" "$(mib "$shown_pss")" MiB at-most 185
row "PSS shown again (calmora: before release)" "$(mib "$shown_pss")" "$(mib "$reshown_pss")" MiB times 1
row "PSS growth over $cycles hide/show cycles" "–" "$growth" "%" at-most 5
