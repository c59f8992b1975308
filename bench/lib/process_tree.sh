# Figures summed over a program and every process it spawned (WebKit's web
# and network processes). Sourced by app_bench.sh.

tree_pids() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      keep[root] = 1; found = 1
      while (found) { found = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; found = 1 } }
      for (p in keep) print p
    }'
}

# Proportional set size in KiB, shared pages split among their users.
tree_pss_kib() {
  local pid total=0 pss
  for pid in $(tree_pids "$1"); do
    pss=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null) || continue
    total=$((total + ${pss:-0}))
  done
  echo "$total"
}

# One line per process: name and PSS in MiB.
tree_pss_detail() {
  local pid
  for pid in $(tree_pids "$1"); do
    awk -v name="$(cat "/proc/$pid/comm" 2>/dev/null)" '/^Pss:/ { printf "%s %.0f MiB; ", name, $2 / 1024 }' \
      "/proc/$pid/smaps_rollup" 2>/dev/null || true
  done
}

# The PSS split by kind, in MiB: anonymous (heap, stacks, relocated library
# data), file-backed (library code and data as read), shared memory.
tree_pss_kinds() {
  local pid
  for pid in $(tree_pids "$1"); do cat "/proc/$pid/smaps_rollup" 2>/dev/null || true; done |
    awk '/^Pss_(Anon|File|Shmem):/ { kib[$1] += $2 }
         END { printf "anonymous %.0f MiB, file-backed %.0f MiB, shared memory %.0f MiB\n", kib["Pss_Anon:"] / 1024, kib["Pss_File:"] / 1024, kib["Pss_Shmem:"] / 1024 }'
}

tree_count() { # processes whose name starts with $2 (names are cut at 15 characters)
  local pid n=0
  for pid in $(tree_pids "$1"); do [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == "$2"* ]] && n=$((n + 1)); done
  echo "$n"
}

# Clock ticks of user and system time, the process's dead threads included.
tree_cpu_ticks() {
  local pid total=0 ticks
  for pid in $(tree_pids "$1"); do
    ticks=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{ print $12 + $13 }') || continue
    total=$((total + ${ticks:-0}))
  done
  echo "$total"
}

# One line per live thread: its id and its voluntary context switches so far.
tree_thread_switches() {
  local pid
  for pid in $(tree_pids "$1"); do
    grep -H '^voluntary_ctxt_switches' /proc/"$pid"/task/*/status 2>/dev/null |
      sed 's|^/proc/[0-9]*/task/\([0-9]*\)/status:voluntary_ctxt_switches:[[:space:]]*|\1 |' || true
  done
}

# Voluntary switches (each one a wake-up) between the first and the last of
# the sample files given; a thread born in between counts from zero, and one
# that ended counts up to the last sample that saw it.
switches_between() {
  awk 'FNR == 1 { file++ }
       file == 1 { base[$1] = $2 }
       { last[$1] = $2 }
       END { for (t in last) total += last[t] - base[t]; print total + 0 }' "$@"
}
