#!/bin/bash
# The widget benchmarks end cleanly: exit status 0 after their report, and nothing of
# theirs left in the temporary folder. Each runs its first benchmark once, briefly.
#   usage: tests/bench/exit-clean.sh BIN_DIR BENCH...
set -u
bin=$1; shift
failed=0
for b in "$@"; do
  tmp=$(mktemp -d)
  mkdir "$tmp/runtime" && chmod 700 "$tmp/runtime"
  mkdir "$tmp/tmp"
  TMPDIR=$tmp/tmp XDG_RUNTIME_DIR=$tmp/runtime QT_QPA_PLATFORM=offscreen \
    "$bin/bench_$b" --benchmark_min_time=0.01 >"$tmp/out" 2>&1
  rc=$?
  left=$(ls -A "$tmp/tmp")
  if [ "$rc" != 0 ]; then
    echo "FAIL bench_$b exited with $rc"; tail -5 "$tmp/out"; failed=1
  elif ! grep -q '^BM_' "$tmp/out"; then
    echo "FAIL bench_$b reported no benchmark"; tail -5 "$tmp/out"; failed=1
  elif [ -n "$left" ]; then
    echo "FAIL bench_$b left in the temporary folder: $left"; failed=1
  else
    echo "ok   bench_$b"
  fi
  rm -rf "$tmp"
done
exit $failed
