#!/usr/bin/env bash
# Installs build-windows/dovek-VERSION-setup.exe silently under Wine, uses
# the installed programs (and the Start-menu entry), uninstalls silently and
# checks that nothing the installer added is left: no file, no shortcut, no
# registry key. Every Wine call is bounded; output goes to files.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
dovek_build="$root/build-windows"
: "${DOVEK_QT_PREFIX:?}"
source scripts/windows/wine-env.sh
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dovek_build/CMakeCache.txt")"
logs="$dovek_build/logs/install"
rm -rf "$logs"
mkdir -p "$logs"
fail() {
  echo "install check: $*" >&2
  exit 1
}
wine_call() {  # SECONDS LOG PROGRAM ARGS...
  local seconds="$1" log="$2"
  shift 2
  timeout --kill-after=10 "$seconds" "$dovek_wine" "$@" >"$logs/$log" 2>&1 </dev/null
}
registry() {  # KEY: exit status 0 when the key exists
  wine_call 60 reg-query.log reg query "$1"
}

programs="$WINEPREFIX/drive_c/Program Files/Dovek"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Dovek.lnk"
keys=('HKLM\Software\Classes\Dovek.Base' 'HKLM\Software\Classes\Applications\dovek.exe'
      'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Dovek')
mdb_key='HKLM\Software\Classes\.mdb'
mdb_before=0
registry "$mdb_key" && mdb_before=1

wine_call 300 setup.log "$dovek_build/dovek-$version-setup.exe" /S || fail "the installer failed (see $logs/setup.log)"
for file in dovek.exe dovekdb.exe Qt6Core.dll platforms/qwindows.dll fonts/ms_sans_serif.ttf \
            licenses/qt6.txt uninstall.exe; do
  [ -f "$programs/$file" ] || fail "not installed: $file"
done
[ -f "$shortcut" ] || fail "no Start-menu entry"
for key in "${keys[@]}"; do registry "$key" || fail "not registered: $key"; done
wine_call 60 open-with.log reg query 'HKLM\Software\Classes\.mdb\OpenWithProgids' /v Dovek.Base ||
  fail ".mdb files do not name Dovek among the programs that open them"
if wine_call 60 mdb-default.log reg query "$mdb_key" /ve && grep -q "Dovek" "$logs/mdb-default.log"; then
  fail "the installer made Dovek the default program of .mdb files"
fi

# The installed programs, on a base under a name that is no ASCII.
base_dir="$WINEPREFIX/drive_c/users/Public/東京"
mkdir -p "$base_dir"
base='C:\users\Public\東京\Reisekosten Zürich.mdb'
rm -f "$base_dir/Reisekosten Zürich.mdb"
wine_call 120 newbase.log "$programs/dovekdb.exe" newbase "$base" || fail "dovekdb newbase failed"
[ -f "$base_dir/Reisekosten Zürich.mdb" ] || fail "dovekdb newbase made no file"
export DOVEK_EXIT_AFTER_START=1
export WINEQT_QPA_FONTDIR='C:\Program Files\Dovek\fonts'
wine_call 120 dovek.log "$programs/dovek.exe" "$base" || fail "the installed dovek.exe failed"
grep -q "^opened .*Reisekosten Zürich.mdb" "$logs/dovek.log" || fail "the installed dovek.exe did not open the base"
unset DOVEK_EXIT_AFTER_START
# The Start-menu entry points at the installed program and starts it: seen
# running, then ended by its process id (start returns as it starts it).
strings -el "$shortcut" | grep -qi 'Program Files\\Dovek\\dovek.exe' ||
  fail "the Start-menu entry does not point at the installed dovek.exe"
wine_call 60 shortcut.log start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Dovek.lnk' ||
  fail "the Start-menu entry could not be started"
running=""
for _ in $(seq 1 120); do
  running="$(pgrep -f '^C:.Program Files.Dovek.dovek\.exe' || true)"
  [ -z "$running" ] || break
  sleep 0.25
done
[ -n "$running" ] || fail "the Start-menu entry did not start Dovek"
kill $running
for _ in $(seq 1 40); do
  pgrep -f '^C:.Program Files.Dovek.dovek\.exe' >/dev/null || break
  sleep 0.25
done

# The uninstaller copies itself away and returns at once: wait for its work.
wine_call 120 uninstall.log "$programs/uninstall.exe" /S || fail "the uninstaller failed"
for _ in $(seq 1 120); do
  [ -e "$programs" ] || break
  sleep 0.5
done
[ ! -e "$programs" ] || fail "left behind: $(cd "$programs" && find . | head -n 5 | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "left behind: the Start-menu entry"
for key in "${keys[@]}"; do ! registry "$key" || fail "left behind: $key"; done
if ((mdb_before == 0)); then ! registry "$mdb_key" || fail "left behind: $mdb_key"; fi
rm -rf "$base_dir"
echo "install check: dovek-$version-setup.exe installed, used, uninstalled under Wine; nothing left"
