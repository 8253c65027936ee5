# Sourced by the benchmark scripts: whole processes measured in interleaved rounds, each
# process pinned to one core, so a load change on the shared machine hits every command
# alike. Wall time from the shell's nanosecond clock around the process, peak memory from
# /usr/bin/time.
#   bench_add ID LABEL CMD...   a command (ID: letters, digits, _)
#   bench_run ROUNDS            one warm-up round, then ROUNDS rounds of every command in turn
#   bench_wall ID / bench_rss ID / bench_range ID
#                               median seconds / median peak MiB / "min-max" seconds;
#                               empty when a run of the command failed
# BENCH_CORE picks the core (default: the last one).
BENCH_CORE=${BENCH_CORE:-$(($(nproc) - 1))}
BENCH_OUT=${BENCH_OUT:-$(mktemp -d)}
BENCH_IDS=()
declare -A BENCH_LABEL BENCH_CMD

bench_add() {
  local id=$1 label=$2
  shift 2
  BENCH_IDS+=("$id")
  BENCH_LABEL[$id]=$label
  BENCH_CMD[$id]=$(printf '%q ' "$@")
}

bench_once() { # id round
  local id=$1 i=$2 t0 t1
  t0=$(date +%s%N)
  if eval "taskset -c $BENCH_CORE /usr/bin/time -f %M -o $BENCH_OUT/$id.$i.rss ${BENCH_CMD[$id]}" \
    >"$BENCH_OUT/$id.$i.out" 2>"$BENCH_OUT/$id.$i.err"; then
    t1=$(date +%s%N)
    echo "$(((t1 - t0) / 1000)) $(tail -1 "$BENCH_OUT/$id.$i.rss")" >"$BENCH_OUT/$id.$i"
  else
    echo failed >"$BENCH_OUT/$id.$i"
  fi
}

bench_run() {
  local n=$1 id i
  BENCH_ROUNDS=$n
  for id in "${BENCH_IDS[@]}"; do bench_once "$id" 0; done
  for ((i = 1; i <= n; i++)); do
    for id in "${BENCH_IDS[@]}"; do bench_once "$id" "$i"; done
  done
}

bench_column() { # id column(1: microseconds, 2: KiB)
  local id=$1 c=$2 i
  for ((i = 1; i <= BENCH_ROUNDS; i++)); do
    grep -q failed "$BENCH_OUT/$id.$i" 2>/dev/null && return 1
    awk -v c="$c" '{print $c}' "$BENCH_OUT/$id.$i"
  done
}

bench_median() { sort -g | awk '{a[NR]=$1} END{if (NR) print a[int((NR+1)/2)]}'; }

bench_wall() {
  local v
  v=$(bench_column "$1" 1) || return 0
  echo "$v" | bench_median | awk '{printf "%.4f", $1 / 1e6}'
}

bench_rss() {
  local v
  v=$(bench_column "$1" 2) || return 0
  echo "$v" | bench_median | awk '{printf "%d", $1 / 1024}'
}

bench_range() {
  local v
  v=$(bench_column "$1" 1) || return 0
  echo "$v" | sort -g | awk 'NR==1{a=$1} {b=$1} END{printf "%.3f-%.3f", a / 1e6, b / 1e6}'
}

# The first line a command printed in its last round (its own count of what it read).
bench_output() { head -1 "$BENCH_OUT/$1.$BENCH_ROUNDS.out" 2>/dev/null; }

# a / b with two decimals, "n/a" when either is missing.
bench_ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b != "" && b > 0) printf "%.2f", a / b; else printf "n/a" }'
}

# Every command: median and range of the wall time, median peak memory.
bench_details() {
  local id
  printf '%-46s %10s %17s %9s\n' command "median s" "min-max s" "peak MiB"
  for id in "${BENCH_IDS[@]}"; do
    local w
    w=$(bench_wall "$id")
    if [ -z "$w" ]; then
      printf '%-46s %10s\n' "${BENCH_LABEL[$id]}" failed
      sed 's/^/    /' "$BENCH_OUT/$id.$BENCH_ROUNDS.err" 2>/dev/null | tail -3
    else
      printf '%-46s %10.4f %17s %9d\n' "${BENCH_LABEL[$id]}" "$w" "$(bench_range "$id")" "$(bench_rss "$id")"
    fi
  done
}
