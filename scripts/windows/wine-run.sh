#!/usr/bin/env bash
# Runs a Windows program under Wine with the build's set-up (wine-env.sh),
# for CTest (CMAKE_CROSSCOMPILING_EMULATOR) and the scripts: the program's
# QT_QPA_PLATFORM and QT_QPA_FONTDIR go over as Wine wants them, and the run
# is ended after DOVEK_WINE_TIMEOUT seconds (default 600).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dovek_build="${DOVEK_WINDOWS_BUILD:?}"
[ -z "${QT_QPA_PLATFORM:-}" ] || export WINEQT_QPA_PLATFORM="$QT_QPA_PLATFORM"
source "$here/wine-env.sh"
exec timeout --kill-after=10 "${DOVEK_WINE_TIMEOUT:-600}" "$dovek_wine" "$@" </dev/null
