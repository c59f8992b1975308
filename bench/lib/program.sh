# Starting, measuring and ending the program under test and the floor.
# Sourced by the bench scripts, after session.sh and process_tree.sh, once
# they have set `probe`, `floor` and `calmora` (the executables).

hz=$(getconf CLK_TCK)

# A figure from the probe's last line, e.g. `field frame1`.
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

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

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

# The person stays at the keyboard: the pointer moves every few seconds.
keep_active() {
  local i=0
  while true; do
    xdotool mousemove 640 $((512 + i % 2)) 2>/dev/null || true
    i=$((i + 1))
    sleep 4
  done
}

# The scratch folder, and the program and pointer mover to end on exit.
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

# Starts a program through the probe; sets program_pid and probe_line.
launch() { # title region frames marker program
  fresh_home "$work/home"
  [ -n "${settings_json:-}" ] && mkdir -p "$XDG_DATA_HOME/com.calmora.app" &&
    echo "$settings_json" >"$XDG_DATA_HOME/com.calmora.app/settings.json"
  # A bench may put more into the fresh home (a phase log, say).
  [ -n "${home_setup:-}" ] && "$home_setup"
  local args=(--title "$1" --region "$2" --frames "$3" --log "$work/$1.log")
  [ -n "$4" ] && args+=(--marker "$4")
  probe_line=$("$probe" "${args[@]}" -- "$5") || { echo "start-up of $5 failed: $probe_line" >&2; exit 1; }
  program_pid=$(field pid)
  launched_at=$SECONDS
}

launch_floor() { launch Floor 0,0,460,600 1 "first script ran at " "$floor"; }
# The clock's digits in the main window: its first frame, then its first change.
launch_calmora() { launch Calmora 140,200,180,65 2 "" "$calmora"; }

wait_until() { # seconds since launch
  local left=$(($1 - (SECONDS - launched_at)))
  [ $left -gt 0 ] && sleep $left
  return 0
}

# One row of the bench's table. Target kinds: plus (floor + value), times
# (value × floor, and below `cap` if given), at-most (value), none.
row() { # figure floor calmora unit target-kind target-value [cap]
  awk -v name="$1" -v f="$2" -v c="$3" -v unit="$4" -v kind="$5" -v t="$6" -v cap="${7:-}" 'BEGIN {
    ratio = f + 0 > 0 ? sprintf("%.2f", c / f) : "–"
    if (kind == "plus") { goal = sprintf("≤ floor + %s %s", t, unit); met = c <= f + t }
    else if (kind == "times") {
      goal = sprintf("≤ %s × floor", t) (cap != "" ? sprintf(", < %s %s", cap, unit) : "")
      met = c <= t * f && (cap == "" || c < cap)
    }
    else if (kind == "none") { goal = "–"; met = -1 }
    else { goal = sprintf("≤ %s %s", t, unit); met = c <= t }
    floor = f == "–" ? f : f " " unit
    printf "| %s | %s | %s %s | %s | %s | %s |\n", name, floor, c, unit, ratio, goal, met < 0 ? "–" : met ? "yes" : "no"
  }'
}


# Waits for a line of the program's log; the bench ends when none comes.
wait_for_log() { # text
  for _ in $(seq 600); do grep -qF "$1" "$work/Calmora.log" && return 0; sleep 0.1; done
  echo "never logged: $1" >&2
  exit 1
}

# measure_cpu over $1 seconds while the bus's monitor records what the
# program sends; sets messages, the count, and keeps them in $work/sent.$2.
measure_with_bus() { # seconds name
  local owner monitor
  owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetNameOwner com.calmora.app | sed -n "s/('\(.*\)',)/\1/p")
  dbus-monitor --session "sender='$owner'" >"$work/bus.$2" 2>/dev/null &
  monitor=$!
  sleep 1
  measure_cpu "$1"
  kill "$monitor"
  wait "$monitor" 2>/dev/null || true
  # The monitor's own NameAcquired and NameLost are not the program's.
  grep -E '^(signal|method call|method return|error)' "$work/bus.$2" | grep -vE 'member=Name(Acquired|Lost)$' \
    >"$work/sent.$2" || true
  messages=$(wc -l <"$work/sent.$2")
}
