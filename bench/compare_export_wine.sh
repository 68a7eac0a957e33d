#!/usr/bin/env bash
# Compares the Windows build's `dovekdb.exe export FILE Expenses` under Wine
# with the Linux build's `dovekdb export FILE Expenses` on the same base of a
# million expense rows, on the same machine.
#
#   bench/compare_export_wine.sh [LINUX_BUILD [WINDOWS_BUILD]]
#
# LINUX_BUILD (default: build) holds the Linux tools; WINDOWS_BUILD (default:
# build-windows) is the folder `bash scripts/windows.sh` made, whose
# package/ folder holds the programs as they are shipped (stripped, with the
# DLLs beside them): that dovekdb.exe is the one timed, as users run it.
# The base is DOVEK_BENCH_BASE when given (any base with an Expenses table),
# else one made once with dovek_bench_makebase in LINUX_BUILD/bench. RUNS
# (default 5) timed runs each, after one warm-up, taking turns; also timed:
# `dovekdb.exe --version`, which is Wine starting a Windows process with its
# DLLs and no work. The Wine server stays up for the whole run, as it does
# for a user's session.
set -euo pipefail
cd "$(dirname "$0")/.."

linux_build=$(realpath "${1:-build}")
windows_build=$(realpath "${2:-build-windows}")
runs=${RUNS:-5}
dovekdb=$linux_build/tools/dovekdb
makebase=$linux_build/bench/dovek_bench_makebase
shipped=$(find "$windows_build/package" -maxdepth 2 -name dovekdb.exe -print -quit 2>/dev/null || true)
[ -x "$dovekdb" ] || { echo "missing $dovekdb: build the Linux tools first" >&2; exit 2; }
[ -n "$shipped" ] || { echo "no dovekdb.exe under $windows_build/package: run scripts/windows.sh first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed" >&2; exit 2; }

base=${DOVEK_BENCH_BASE:-$linux_build/bench/expenses-1000000.mdb}
if [ ! -f "$base" ]; then
  [ -x "$makebase" ] || { echo "missing $makebase to make $base" >&2; exit 2; }
  echo "making $base" >&2
  "$makebase" "$base" 1000000 100000 >&2
fi

dovek_build=$windows_build
DOVEK_QT_PREFIX=${DOVEK_QT_PREFIX:-$(bash scripts/windows/qt.sh | tail -n1)}
source scripts/windows/wine-env.sh
timing=$(mktemp)
results=$(mktemp)
trap 'rm -f "$timing" "$results"' EXIT
dovek_wine_start || {
  echo "Wine's server would not start for $WINEPREFIX: is another one running there (wineserver -k)?" >&2
  exit 2
}
trap 'dovek_wine_stop; rm -f "$timing" "$results"' EXIT

wall() {
  /usr/bin/time -o "$timing" -f '%e' timeout 600 "$@" >/dev/null 2>&1
  tail -n 1 "$timing"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

linux_md5=$("$dovekdb" export "$base" Expenses | md5sum)
windows_md5=$("$dovek_wine" "$shipped" export "$base" Expenses </dev/null 2>/dev/null | md5sum)
[ "$linux_md5" = "$windows_md5" ] || { echo "the two builds export different bytes" >&2; exit 1; }

echo "== export of Expenses, $(basename "$base"): $runs runs each after a warm-up, taking turns"
wall "$dovekdb" export "$base" Expenses >/dev/null
wall "$dovek_wine" "$shipped" export "$base" Expenses >/dev/null
for ((i = 0; i < runs; i++)); do
  echo "$(wall "$dovekdb" export "$base" Expenses) $(wall "$dovek_wine" "$shipped" export "$base" Expenses) $(wall "$dovek_wine" "$shipped" --version)" >>"$results"
done
printf '%-44s %8s\n' "" "wall s"
printf '%-44s %8s\n' "dovekdb export (Linux, median)" "$(awk '{ print $1 }' "$results" | median)"
printf '%-44s %8s\n' "dovekdb.exe export (Wine, median)" "$(awk '{ print $2 }' "$results" | median)"
printf '%-44s %8s\n' "dovekdb.exe --version (Wine, median)" "$(awk '{ print $3 }' "$results" | median)"
echo "Wine / Linux, median of the pairs: $(awk '{ print ($1 > 0) ? $2 / $1 : 0 }' "$results" | median)x (goal: at most 2x)"
