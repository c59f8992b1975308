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
hz=$(getconf CLK_TCK)

source "$here/lib/session.sh"
source "$here/lib/process_tree.sh"

work=$(mktemp -d)
program_pid=""
mover_pid=""
cleanup() {
  set +e
  [ -n "$program_pid" ] && stop_program "$program_pid"
  [ -n "$mover_pid" ] && { kill "$mover_pid"; wait "$mover_pid"; } 2>/dev/null
  session_stop
  rm -rf "$work"
}
trap cleanup EXIT

# The person stays at the keyboard: the pointer moves every few seconds.
keep_active() {
  local i=0
  while true; do
    xdotool mousemove 640 $((512 + i % 2)) 2>/dev/null || true
    i=$((i + 1))
    sleep 4
  done
}

# Starts a program through the probe; sets program_pid and probe_line.
launch() { # title region frames marker program
  fresh_home "$work/home"
  [ -n "${settings_json:-}" ] && mkdir -p "$XDG_DATA_HOME/com.calmora.app" &&
    echo "$settings_json" >"$XDG_DATA_HOME/com.calmora.app/settings.json"
  local args=(--title "$1" --region "$2" --frames "$3" --log "$work/$1.log")
  [ -n "$4" ] && args+=(--marker "$4")
  probe_line=$("$probe" "${args[@]}" -- "$5") || { echo "start-up of $5 failed: $probe_line" >&2; exit 1; }
  program_pid=$(field pid)
  launched_at=$SECONDS
}

launch_floor() { launch Floor 0,0,460,600 1 "first script ran at " "$floor"; }
# The clock's digits in the main window: its first frame, then its first change.
launch_calmora() { launch Calmora 140,200,180,65 2 "" "$calmora"; }

field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$probe_line"; }

stop_program() {
  local pids
  pids=$(tree_pids "$1")
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 100); do
    local alive=0 p
    for p in $pids; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ $alive -eq 0 ] && break
    sleep 0.1
  done
  for p in $pids; do kill -KILL "$p" 2>/dev/null || true; done
  program_pid=""
}

wait_until() { # seconds since launch
  local left=$(($1 - (SECONDS - launched_at)))
  [ $left -gt 0 ] && sleep $left
  return 0
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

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

# CPU (% of one core) and wake-ups (voluntary switches/s, all threads) of
# the process tree over $1 seconds. Sets cpu_pct and switches_per_s.
measure_cpu() { # seconds
  # Threads come and go: sample each second so that few switches go uncounted.
  local ticks0 ticks1 start end i samples=()
  ticks0=$(tree_cpu_ticks "$program_pid") start=$(date +%s.%N)
  for ((i = 0; i <= $1; i++)); do
    tree_thread_switches "$program_pid" >"$work/switches.$i"
    samples+=("$work/switches.$i")
    [ $i -lt "$1" ] && sleep 1
  done
  ticks1=$(tree_cpu_ticks "$program_pid") end=$(date +%s.%N)
  cpu_pct=$(awk -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s0="$start" -v s1="$end" \
    'BEGIN { printf "%.3f", 100 * t / hz / (s1 - s0) }')
  switches_per_s=$(awk -v n="$(switches_between "${samples[@]}")" -v s0="$start" -v s1="$end" \
    'BEGIN { printf "%.2f", n / (s1 - s0) }')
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

row() { # figure floor calmora unit target-kind target-value
  awk -v name="$1" -v f="$2" -v c="$3" -v unit="$4" -v kind="$5" -v t="$6" 'BEGIN {
    ratio = f > 0 ? sprintf("%.2f", c / f) : "–"
    if (kind == "plus") { goal = sprintf("≤ floor + %s %s", t, unit); met = c <= f + t }
    else if (kind == "times") { goal = sprintf("≤ %s × floor, < 248 MiB", t); met = c <= t * f && c < 248 }
    else if (kind == "none") { goal = "–"; met = -1 }
    else { goal = sprintf("≤ %s %s", t, unit); met = c <= t }
    printf "| %s | %s %s | %s %s | %s | %s | %s |\n", name, f, unit, c, unit, ratio, goal, met < 0 ? "–" : met ? "yes" : "no"
  }'
}

mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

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
row "PSS, main window, after ${shown_secs} s" "$(mib "$floor_pss")" "$(mib "$calmora_pss")" MiB times 1.2
row "PSS, main + break window" "$(mib "$floor_pss")" "$(mib "$break_pss_kib")" MiB times 1.5
row "CPU shown, over ${hidden_secs} s" "$floor_shown_cpu" "$calmora_shown_cpu" "%" none ""
row "CPU hidden, over ${hidden_secs} s" "$floor_cpu" "$calmora_cpu" "%" at-most 0.23
row "wake-ups hidden (voluntary switches/s)" "$floor_switches" "$calmora_switches" "/s" at-most 7
