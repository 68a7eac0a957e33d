# Sourced by the Windows scripts: the Wine set-up under which the Windows
# build runs here. One 64-bit prefix inside the build folder, no Mono or
# Gecko asked for, no debug chatter; the Qt, MinGW and build folders on the
# programs' PATH; Qt's QT_* variables handed over as Wine wants them
# (WINEQT_…, which the program sees as QT_…): Wine passes no Unix QT_*
# variable on, since a Linux Qt's settings would mislead a Windows Qt.
#
# Needs: dovek_build (the build folder) and DOVEK_QT_PREFIX (Qt for Windows).
: "${dovek_build:?}" "${DOVEK_QT_PREFIX:?}"
export WINEPREFIX="$dovek_build/wine"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
dovek_wine=/usr/lib/wine/wine64
dovek_wineserver=/usr/lib/wine/wineserver64
[ -x "$dovek_wineserver" ] || dovek_wineserver=/usr/lib/wine/wineserver

# A Unix path as a Windows one on drive Z: (the whole Unix file system).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# The compiler's own DLLs (C++ library, GCC's runtime, threads).
dovek_mingw_dlls="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
export WINEPATH="$(winpath "$DOVEK_QT_PREFIX/bin");$(winpath "$dovek_mingw_dlls");$(winpath /usr/x86_64-w64-mingw32/lib)"
export WINEQT_PLUGIN_PATH="$(winpath "$DOVEK_QT_PREFIX/plugins")"
export WINEQT_QPA_PLATFORM="${WINEQT_QPA_PLATFORM:-offscreen}"
export WINEQT_QPA_FONTDIR="${WINEQT_QPA_FONTDIR:-$(winpath "$dovek_build/fonts")}"
export WINEQT_FORCE_STDERR_LOGGING=1

# Starts the one wineserver that every Wine process of the run talks to
# (a Wine process that starts its own server would hand it its output pipe
# and keep a reader of that pipe waiting), and makes the prefix. Output to
# files; every call bounded. Fails, saying so, while another server has the
# prefix (another run of these scripts, or one left over), which it and
# dovek_wine_stop leave running.
dovek_wine_start() {
  mkdir -p "$WINEPREFIX" "$dovek_build/logs"
  "$dovek_wineserver" -p >"$dovek_build/logs/wineserver.log" 2>&1 </dev/null || {
    echo "windows: a Wine server has $WINEPREFIX already (another run, or one left over);" \
         "end it with: WINEPREFIX=$WINEPREFIX $dovek_wineserver -k" >&2
    return 1
  }
  # Exported: the checks windows.sh runs may end the run's server too.
  export dovek_wine_started=1
  timeout --kill-after=10 300 "$dovek_wine" wineboot --init \
    >"$dovek_build/logs/wineboot.log" 2>&1 </dev/null
  # The desktop process, which the first program that asks for the desktop
  # starts and which lives on with the server: started here, with its output
  # in a file, or it would keep the output pipe of that first program (a
  # test under CTest) open, and its reader waiting, for ever.
  timeout --kill-after=10 120 "$dovek_wine" rundll32.exe user32.dll,GetDesktopWindow \
    >>"$dovek_build/logs/wineboot.log" 2>&1 </dev/null
}

# Ends the server dovek_wine_start started (here or in the script that runs
# this one), and nothing else.
dovek_wine_stop() {
  [ -n "${dovek_wine_started:-}" ] || return 0
  timeout 60 "$dovek_wineserver" -k >/dev/null 2>&1 || true
  timeout 60 "$dovek_wineserver" -w >/dev/null 2>&1 || true
  dovek_wine_started=""
}
