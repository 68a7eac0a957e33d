#!/usr/bin/env bash
# A writing dovekdb.exe killed under Wine at points spread over its import
# (while it builds the transaction, and while it commits) leaves a base that
# dovekdb.exe checks sound, holding all of the import or none of it.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
dovek_build="$root/build-windows"
: "${DOVEK_QT_PREFIX:?}"
source scripts/windows/wine-env.sh
work="$dovek_build/crash-check"
rm -rf "$work"
mkdir -p "$work"
dovekdb="$dovek_build/tools/dovekdb.exe"
rows=300000
run() {  # SECONDS LOG ARGS...: dovekdb.exe, bounded, output to LOG
  local seconds="$1" log="$2"
  shift 2
  timeout --kill-after=10 "$seconds" "$dovek_wine" "$dovekdb" "$@" >"$work/$log" 2>&1 </dev/null
}
fail() {
  echo "crash check: $*" >&2
  exit 1
}

# The rows: a base of the benchmarks' shape is no part of this build, so
# they are made here, one JSON line each.
awk -v n="$rows" 'BEGIN { for (i = 1; i <= n; i++)
  printf "{\"description\":\"item %d\",\"payee\":\"payee %d\",\"pmt_method\":%d,\"amount\":%d,\"date\":\"2026-%02d-%02dT00:00:00\"}\n",
         i, i % 97, i % 3 + 1, i % 10000, i % 12 + 1, i % 28 + 1 }' >"$work/rows.jsonl"
run 120 newbase.log newbase "$work/blank.mdb" || fail "newbase failed"

# How long a whole import takes here, so that the kills fall inside it.
cp "$work/blank.mdb" "$work/whole.mdb"
started=$(date +%s%N)
timeout --kill-after=10 300 "$dovek_wine" "$dovekdb" import "$work/whole.mdb" Expenses \
  <"$work/rows.jsonl" >"$work/whole.log" 2>&1 || fail "the import failed"
whole_ms=$(( ($(date +%s%N) - started) / 1000000 ))

# Ends the Windows process of the import of $1 as a crash or a power cut
# would; true when it was still running.
kill_import() {
  pkill -KILL -f "^[^ ]*dovekdb\\.exe import .*$(basename "$1")"
}

# Kills at `when`: a share of the whole import's time (while the transaction
# is built in memory), or "commit+SECONDS" after its journal appears (while
# the file is written).
kills=0 committing=0
for when in 30 60 90 commit+0 commit+0.01 commit+0.03 commit+0.06 commit+0.1; do
  base="$work/killed-${when/+/-}.mdb"
  cp "$work/blank.mdb" "$base"
  timeout --kill-after=10 300 "$dovek_wine" "$dovekdb" import "$base" Expenses \
    <"$work/rows.jsonl" >"$work/killed-${when/+/-}.log" 2>&1 &
  importer=$!
  if [[ $when == commit+* ]]; then
    for _ in $(seq 1 30000); do
      [ ! -e "$base-journal" ] || break
      sleep 0.001
    done
    sleep "${when#commit+}"
    [ ! -e "$base-journal" ] || committing=$((committing + 1))
  else
    sleep "$(awk -v ms="$whole_ms" -v p="$when" 'BEGIN { printf "%.3f", ms * p / 100000 }')"
  fi
  ! kill_import "$base" || kills=$((kills + 1))
  wait "$importer" 2>/dev/null || true
  log="${when/+/-}"
  run 120 "check-$log.log" check "$base" || fail "killed at $when: the base is not sound ($(head -c 300 "$work/check-$log.log"))"
  run 120 "count-$log.log" export "$base" Expenses || fail "killed at $when: the base cannot be read"
  count=$(grep -c . "$work/count-$log.log" || true)
  [ "$count" = 0 ] || [ "$count" = "$rows" ] || fail "killed at $when: $count of $rows rows"
done
((kills > 0)) || fail "no import was still running when it was to be killed"
echo "crash check: $kills imports killed under Wine ($committing with their journal written; an import takes $whole_ms ms), every base sound with all or none of its rows"
