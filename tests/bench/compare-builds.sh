#!/usr/bin/env bash
# Runs the program's benchmarks of two builds side by side, alternating old and new in one
# run, and prints each benchmark's median time for both and the ratio new/old.
#   [BENCHES="startup tile_click"] tests/bench/compare-builds.sh OLD_BUILD_DIR NEW_BUILD_DIR [ROUNDS]
# A ratio below 1.10 is within 10 % of the old build.
set -euo pipefail
old=$1 new=$2 rounds=${3:-5}
benches=${BENCHES:-"startup bank_table board_rebuild tile_click page_buzz page_countdown"}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=offscreen
for ((r = 1; r <= rounds; r++)); do
  for b in $benches; do
    for side in old new; do
      dir=$old; [ "$side" = new ] && dir=$new
      # Some benchmarks crash while tearing down after their report (old builds too): the
      # report is complete by then, and a broken one fails the reading below.
      "$dir/bin/bench_$b" --benchmark_format=json >"$out/$b.$side.$r.json" 2>/dev/null || true
    done
  done
done
python3 - "$out" "$rounds" $benches <<'PY'
import json, statistics, sys
out, rounds, benches = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
print(f"{'benchmark':58} {'old':>10} {'new':>10} {'new/old':>8}")
for b in benches:
    times = {}
    for side in ("old", "new"):
        for r in range(1, rounds + 1):
            with open(f"{out}/{b}.{side}.{r}.json") as f:
                for run in json.load(f)["benchmarks"]:
                    times.setdefault(run["name"], {}).setdefault(side, []).append(
                        (run["real_time"], run["time_unit"]))
    for name, sides in times.items():
        o = statistics.median(t for t, _ in sides["old"])
        n = statistics.median(t for t, _ in sides["new"])
        unit = sides["old"][0][1]
        print(f"{name:58} {o:9.3f}{unit[0]} {n:9.3f}{unit[0]} {n / o:8.3f}")
PY
