#!/bin/sh
# The journal's appends as the interface thread sees them, the four cases of
# bench_journal_append side by side: rounds interleaved, the process pinned to one core
# (the writer thread and the disk load follow it there, as on a busy single-core laptop).
#   tests/bench/journal-append.sh [BUILD/bin] [CORE] [ROUNDS]
set -e
bin=${1:-build/bin}
core=${2:-2}
rounds=${3:-3}
exec taskset -c "$core" "$bin/bench_journal_append" \
    --benchmark_repetitions="$rounds" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=false \
    --benchmark_counters_tabular=true
