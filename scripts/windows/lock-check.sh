#!/usr/bin/env bash
# The Linux and the Windows build see each other through a base's lock file
# (Wine backs Windows byte locks with POSIX locks): a Linux program holding
# an entry of the lock file (the tests' stand-in) makes dovekdb.exe's who
# name it and its import refuse, naming it; a dovekdb.exe import that waits
# for its rows is named by the Linux dovekdb who, and the Linux import is
# refused meanwhile. Needs the Linux build (build/, or DOVEK_LINUX_BUILD),
# which runs before the Windows leg; without it the check says so and is
# left out. Every Wine call is bounded; output goes to files.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
dovek_build="$root/build-windows"
: "${DOVEK_QT_PREFIX:?}"
source scripts/windows/wine-env.sh
linux_build="${DOVEK_LINUX_BUILD:-$root/build}"
linux_dovekdb="$linux_build/tools/dovekdb"
stand_in="$linux_build/tests/lock_stand_in"
if [ ! -x "$linux_dovekdb" ] || [ ! -x "$stand_in" ]; then
  echo "lock check: left out, no Linux build with dovekdb and lock_stand_in in $linux_build"
  exit 0
fi
work="$dovek_build/lock-check"
rm -rf "$work"
mkdir -p "$work"
dovekdb="$dovek_build/tools/dovekdb.exe"
base="$work/base.mdb"
fail() {
  echo "lock check: $*" >&2
  exit 1
}
# dovekdb.exe, bounded, its output to LOG; the status is the program's.
run() {  # LOG ARGS... (standard input: the caller's)
  local log="$1"
  shift
  timeout --kill-after=10 120 "$dovek_wine" "$dovekdb" "$@" >"$work/$log" 2>&1
}
rows() { "$linux_dovekdb" export "$base" Location | grep -c . || true; }
row='{"Location_Name":"Oslo"}'

"$linux_dovekdb" newbase "$base" >"$work/newbase.log" 2>&1 || fail "newbase failed"

# A Linux program on Access's engine has the base open.
mkfifo "$work/stand-in.in"
"$stand_in" "$work/base.ldb" 3 ANNA-PC Admin remove <"$work/stand-in.in" >"$work/stand-in.log" 2>&1 &
stand_in_pid=$!
exec {hold}>"$work/stand-in.in"
for _ in $(seq 1 100); do
  grep -q ready "$work/stand-in.log" && break
  sleep 0.1
done
grep -q ready "$work/stand-in.log" || fail "the stand-in did not start"
# The Wine processes get no copy of the pipe's writing end, or the stand-in
# would wait on after it is closed here.
run who-stand-in.log who "$(winpath "$base")" </dev/null {hold}>&- || fail "dovekdb.exe who failed"
grep -qx "ANNA-PC (Admin)" "$work/who-stand-in.log" ||
  fail "dovekdb.exe who does not name the Linux program: $(cat "$work/who-stand-in.log")"
status=0
run import-refused.log import "$(winpath "$base")" Location <<<"$row" {hold}>&- || status=$?
[ "$status" = 2 ] && grep -q "in use by ANNA-PC (Admin)" "$work/import-refused.log" ||
  fail "dovekdb.exe wrote beside the Linux program (status $status: $(cat "$work/import-refused.log"))"
[ "$(rows)" = 0 ] || fail "the refused import changed the base"
exec {hold}>&-
wait "$stand_in_pid" || fail "the stand-in failed"
run import-alone.log import "$(winpath "$base")" Location <<<"$row" || fail "dovekdb.exe import failed once alone"
[ "$(rows)" = 1 ] || fail "the import alone did not add its row"

# A writing dovekdb.exe, waiting for its rows, has the base open.
mkfifo "$work/import.in"
timeout --kill-after=10 120 "$dovek_wine" "$dovekdb" import "$(winpath "$base")" Location \
  <"$work/import.in" >"$work/import-waiting.log" 2>&1 &
importer=$!
exec {feed}>"$work/import.in"
for _ in $(seq 1 600); do
  [ -z "$("$linux_dovekdb" who "$base" 2>/dev/null)" ] || break
  sleep 0.1
done
"$linux_dovekdb" who "$base" >"$work/linux-who.log" 2>&1 || fail "the Linux dovekdb who failed"
[ -s "$work/linux-who.log" ] || fail "the Linux dovekdb who does not see the writing dovekdb.exe"
status=0
"$linux_dovekdb" import "$base" Location <<<"$row" >"$work/linux-refused.log" 2>&1 || status=$?
[ "$status" = 2 ] && grep -q "in use by $(head -n1 "$work/linux-who.log")" "$work/linux-refused.log" ||
  fail "the Linux import wrote beside dovekdb.exe (status $status: $(cat "$work/linux-refused.log"))"
echo "$row" >&"$feed"
exec {feed}>&-
wait "$importer" || fail "the waiting dovekdb.exe import failed: $(cat "$work/import-waiting.log")"
[ "$(rows)" = 2 ] || fail "the waiting import did not add its row"
[ -z "$("$linux_dovekdb" who "$base")" ] || fail "dovekdb.exe is still named after it ended"
[ ! -e "$work/base.ldb" ] || fail "dovekdb.exe left its lock file behind"
"$linux_dovekdb" import "$base" Location <<<"$row" >"$work/linux-alone.log" 2>&1 ||
  fail "the Linux import failed once alone"
"$linux_dovekdb" check "$base" >"$work/check.log" 2>&1 || fail "the base is not sound: $(cat "$work/check.log")"
echo "lock check: the Linux and the Windows build under Wine see each other in the lock file, and neither writes beside the other"
