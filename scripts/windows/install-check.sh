#!/usr/bin/env bash
# Installs build-windows/dovek-VERSION-setup.exe silently under Wine, uses
# the installed programs (and the Start-menu entry), uninstalls silently and
# checks that nothing the installer added is left: no file, no shortcut, no
# registry key. Every Wine call is bounded; output goes to files.
#
# The Start-menu entry starts Dovek in a real window on an X display of the
# check's own (Xvfb, with xdotool and ImageMagick to find and look at the
# window), which the Wine processes of the check are started on; without
# Xvfb the entry's program runs offscreen and is only seen running.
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
# Runs COMMAND every INTERVAL seconds until it succeeds, at most TRIES times.
wait_until() {
  local tries=$1 interval=$2
  shift 2
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep "$interval"
  done
  return 1
}

# A display of our own, when Xvfb is here: Wine's desktop process takes
# the display from the environment of the server's first processes, so the
# server (started without one by windows.sh) is started again on it.
display_pid=""
stop_display() {
  [ -n "$display_pid" ] || return 0
  dovek_wine_stop
  kill "$display_pid" 2>/dev/null || true
  wait "$display_pid" 2>/dev/null || true
  display_pid=""
}
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null; then
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$logs/display" >"$logs/xvfb.log" 2>&1 &
  display_pid=$!
  trap stop_display EXIT
  for _ in $(seq 1 100); do
    [ ! -s "$logs/display" ] || break
    sleep 0.1
  done
  [ -s "$logs/display" ] || fail "Xvfb did not start (see $logs/xvfb.log)"
  dovek_wine_stop
  export DISPLAY=":$(head -n1 "$logs/display")"
  dovek_wine_start
fi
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
for file in dovek.exe dovekdb.exe Qt6Core.dll platforms/qwindows.dll fonts/ms_sans_serif.ttf fonts/DejaVuSans.ttf \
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
# Its report as PDF, drawn with the fonts it ships (no font folder named to
# it, as none is on a user's command line): the title holds the base's name.
(unset WINEQT_QPA_FONTDIR && wine_call 120 report.log "$programs/dovekdb.exe" summary "$base" \
  --from 2026-01-01 --to 2026-12-31 --pdf 'C:\users\Public\東京\report.pdf') ||
  fail "the installed dovekdb.exe wrote no report"
pdftotext "$base_dir/report.pdf" - 2>/dev/null | grep -q "Reisekosten Zürich.mdb" ||
  fail "the installed dovekdb.exe wrote a report without its text (fonts: $(pdffonts "$base_dir/report.pdf" 2>&1 | tail -n +3 | awk '{print $1}' | tr '\n' ' '))"
export DOVEK_EXIT_AFTER_START=1
export WINEQT_QPA_FONTDIR='C:\Program Files\Dovek\fonts'
wine_call 120 dovek.log "$programs/dovek.exe" "$base" || fail "the installed dovek.exe failed"
grep -q "^opened .*Reisekosten Zürich.mdb" "$logs/dovek.log" || fail "the installed dovek.exe did not open the base"
unset DOVEK_EXIT_AFTER_START
# The Start-menu entry points at the installed program and starts it (start
# returns as it starts it): seen running, in a window holding the program's
# controls when there is a display, then closed as a user closes it.
strings -el "$shortcut" | grep -qi 'Program Files\\Dovek\\dovek.exe' ||
  fail "the Start-menu entry does not point at the installed dovek.exe"
entry_platform=offscreen
[ -z "$display_pid" ] || entry_platform=windows
WINEQT_QPA_PLATFORM="$entry_platform" wine_call 60 shortcut.log start \
  'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Dovek.lnk' ||
  fail "the Start-menu entry could not be started"
running() { pgrep -f '^C:.Program Files.Dovek.dovek\.exe' || true; }
started=""
seen_running() { started="$(running)"; [ -n "$started" ]; }
seen_gone() { [ -z "$(running)" ]; }
wait_until 120 0.25 seen_running || fail "the Start-menu entry did not start Dovek"
if [ -n "$display_pid" ]; then
  window=""
  seen_window() {
    window="$(xdotool search --onlyvisible --name '^Dovek$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ]
  }
  wait_until 120 0.25 seen_window || fail "the Start-menu entry's Dovek shows no window"
  # Drawn, not a blank frame: the calendar, buttons and labels give the
  # window many colours (a blank one has its background's alone).
  sleep 1
  import -window "$window" "$logs/start-menu-window.png" 2>"$logs/import.log" ||
    fail "the Dovek window could not be captured (see $logs/import.log)"
  colours="$(identify -format '%k' "$logs/start-menu-window.png")"
  size="$(identify -format '%wx%h' "$logs/start-menu-window.png")"
  ((colours >= 8)) || fail "the Dovek window is blank ($size, $colours colours)"
  # Closed as its close box closes it (WM_CLOSE), and gone once closed.
  wine_call 60 close.log taskkill /im dovek.exe || fail "the Dovek window could not be closed"
else
  kill $started
fi
wait_until 80 0.25 seen_gone || fail "Dovek did not end when its window was closed"

# The uninstaller copies itself away and returns at once: wait for its work.
wine_call 120 uninstall.log "$programs/uninstall.exe" /S || fail "the uninstaller failed"
programs_gone() { [ ! -e "$programs" ]; }
wait_until 120 0.5 programs_gone || fail "left behind: $(cd "$programs" && find . | head -n 5 | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "left behind: the Start-menu entry"
for key in "${keys[@]}"; do ! registry "$key" || fail "left behind: $key"; done
if ((mdb_before == 0)); then ! registry "$mdb_key" || fail "left behind: $mdb_key"; fi
rm -rf "$base_dir"
shown="offscreen"
[ -z "$display_pid" ] || shown="in a $size window of $colours colours on Xvfb"
stop_display
echo "install check: dovek-$version-setup.exe installed, used (the Start-menu entry's Dovek $shown), uninstalled under Wine; nothing left"
