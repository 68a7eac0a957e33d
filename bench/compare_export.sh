#!/usr/bin/env bash
# Compares `dovekdb export FILE Expenses` with mdbtools' `mdb-export FILE
# Expenses` on a day-book base of a million expense rows, and the peak
# memory of the export on bases of 100 000 and 1 000 000 rows.
#
#   bench/compare_export.sh [BUILD_DIR [CACHE_DIR]]
#
# BUILD_DIR holds the built tools (default: build); the bases are made once
# with dovek_bench_makebase and kept in CACHE_DIR (default: BUILD_DIR/bench)
# for later runs. RUNS (default 5) sets how many timed runs each command
# gets, after one warm-up run; the two commands take turns, and each pair's
# ratio is reported with the medians.
set -euo pipefail

build=${1:-build}
cache=${2:-$build/bench}
runs=${RUNS:-5}
dovekdb=$build/tools/dovekdb
makebase=$build/bench/dovek_bench_makebase
for tool in "$dovekdb" "$makebase"; do
  [ -x "$tool" ] || { echo "missing $tool: build the default targets first" >&2; exit 2; }
done
command -v mdb-export >/dev/null || { echo "mdb-export (mdbtools) is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed" >&2; exit 2; }
mkdir -p "$cache"

base_of() {
  local rows=$1 file="$cache/expenses-$1.mdb"
  if [ ! -f "$file" ]; then
    echo "making $file" >&2
    "$makebase" "$file" "$rows" 100000 >&2
  fi
  echo "$file"
}

# One run of a command, its output thrown away: "wall user+sys peak_kb".
measure() {
  /usr/bin/time -o "$timing" -f '%e %U %S %M' "$@" >/dev/null 2>&1
  tail -n 1 "$timing" | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

timing=$(mktemp)
results=$(mktemp)
trap 'rm -f "$timing" "$results"' EXIT

big=$(base_of 1000000)
small=$(base_of 100000)

echo "== export of Expenses, $(basename "$big"): $runs runs each after a warm-up, taking turns"
measure "$dovekdb" export "$big" Expenses >/dev/null
measure mdb-export "$big" Expenses >/dev/null
for ((i = 0; i < runs; i++)); do
  a=$(measure "$dovekdb" export "$big" Expenses)
  b=$(measure mdb-export "$big" Expenses)
  echo "$a $b" >>"$results"
done
printf '%-26s %10s %10s %10s\n' "" "wall s" "cpu s" "peak MB"
for side in 0 1; do
  name=$([ $side = 0 ] && echo "dovekdb export" || echo "mdb-export")
  wall=$(awk -v s=$side '{ print $(1 + 3 * s) }' "$results" | median)
  cpu=$(awk -v s=$side '{ print $(2 + 3 * s) }' "$results" | median)
  peak=$(awk -v s=$side '{ print $(3 + 3 * s) / 1024 }' "$results" | median)
  printf '%-26s %10s %10s %10.1f\n' "$name (median)" "$wall" "$cpu" "$peak"
done
wall_ratio=$(awk '{ print ($4 > 0 && $1 > 0) ? $4 / $1 : 0 }' "$results" | median)
cpu_ratio=$(awk '{ print ($5 > 0 && $2 > 0) ? $5 / $2 : 0 }' "$results" | median)
echo "mdb-export / dovekdb export, median of the pairs: wall ${wall_ratio}x, cpu ${cpu_ratio}x"

echo "== peak memory of dovekdb export (maximum resident set size)"
for file in "$small" "$big"; do
  peak=$(measure "$dovekdb" export "$file" Expenses | awk '{ print $3 }')
  printf '%-26s %8s kB  (file %s MB)\n' "$(basename "$file")" "$peak" "$(( $(stat -c %s "$file") / 1048576 ))"
done
