#!/usr/bin/env bash
# Dovek for 64-bit Windows, made on this Debian machine: installs what is
# missing, builds Qt for Windows once (scripts/windows/qt.sh, cached in
# ~/.cache/dovek/), cross-builds Dovek, dovekdb and the tests with MinGW-w64
# (cmake/mingw-w64.cmake), runs the tests under Wine (offscreen) and kills a
# writing dovekdb.exe to check what it leaves, checks that it and the Linux
# build (when build/ holds one) see each other in a base's lock file, and
# makes the portable zip and the installer in build-windows/, which it
# installs and removes again under Wine.
#
#   DOVEK_WINDOWS_JOBS   build and test jobs (default: the cores, at most 8)
#   DOVEK_QT_JOBS        jobs of Qt's own build (default 8)
#   DOVEK_WINDOWS_TESTS  0 to build and package without running the tests
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
started=$(date +%s)

# MinGW-w64 with the posix thread model (std::thread and std::mutex need
# it), Wine, NSIS, and GoogleTest's sources (in libgtest-dev) for the tests;
# Xvfb, xdotool and ImageMagick for the installed program's real window.
bash scripts/deps.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 wine64 nsis zip unzip xvfb xdotool imagemagick

jobs="${DOVEK_WINDOWS_JOBS:-$(nproc)}"
((jobs <= 8)) || jobs=8
qt_started=$(date +%s)
DOVEK_QT_PREFIX="$(bash scripts/windows/qt.sh | tail -n1)"
export DOVEK_QT_PREFIX
echo "windows: Qt for Windows in $DOVEK_QT_PREFIX ($(( $(date +%s) - qt_started )) s)"

dovek_build="$root/build-windows"
export DOVEK_WINDOWS_BUILD="$dovek_build"
mkdir -p "$dovek_build/logs" "$dovek_build/fonts"
# The fonts the offscreen platform finds (it reads a folder, not the
# system's font list): the program's own classic fonts, as the window uses.
cp -f /usr/share/wine/fonts/ms_sans_serif.ttf /usr/share/wine/fonts/marlett.ttf "$dovek_build/fonts/"
source scripts/windows/wine-env.sh
trap dovek_wine_stop EXIT
dovek_wine_start

source scripts/cmake-launcher.sh
cmake -S . -B "$dovek_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DDOVEK_PARTS="jet;platform;calendar;daybook;app;tools" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=env;DOVEK_WINDOWS_BUILD=$dovek_build;DOVEK_QT_PREFIX=$DOVEK_QT_PREFIX;$root/scripts/windows/wine-run.sh" \
  "${dovek_launcher[@]}" >"$dovek_build/logs/configure.log" 2>&1 || {
  tail -n 40 "$dovek_build/logs/configure.log" >&2
  exit 1
}
grep "left to POSIX builds" "$dovek_build/logs/configure.log" || true
cmake --build "$dovek_build" -j"$jobs"

if [ "${DOVEK_WINDOWS_TESTS:-1}" != 0 ]; then
  tests_started=$(date +%s)
  # Left out: the summary window's save and print tests, which read the PDF
  # back with poppler's Linux tools and expect the POSIX wording of a failed
  # save.
  tests_log="$dovek_build/logs/ctest.log"
  ctest --test-dir "$dovek_build" --output-on-failure -j"$jobs" --timeout 600 \
    -E '^SummaryWindowDetails\.(SavesAddTheExtensionAndAFailedSaveSaysWhyInABox|PrintPrintsTheDocumentTheSaveWrites|TheSavedReportHoldsTheBarsOfItsChart)$' \
    >"$dovek_build/logs/ctest.log" 2>&1 || {
    # Now and then Wine fails to start a test process at all (the test ends
    # in some 20 ms with no output); such a test is run once more, and named
    # here, so that a test that fails for itself still fails the leg.
    { grep -E "^[[:space:]]*[0-9]+ - .*\(" "$dovek_build/logs/ctest.log" || true; } |
      sed 's/^/windows: run again after failing once under Wine: /' >&2
    tests_log="$dovek_build/logs/ctest-rerun.log"
    ctest --test-dir "$dovek_build" --output-on-failure --timeout 600 --rerun-failed \
      >"$tests_log" 2>&1 || {
      grep -E "tests passed|Failed|\*\*\*|Timeout" "$tests_log" | tail -n 60 >&2
      echo "windows: tests failed under Wine; the logs are $dovek_build/logs/ctest*.log" >&2
      exit 1
    }
  }
  tail -n 3 "$tests_log"
  echo "windows: tests under Wine took $(( $(date +%s) - tests_started )) s"
fi

if [ "${DOVEK_WINDOWS_TESTS:-1}" != 0 ]; then
  bash scripts/windows/crash-check.sh
  bash scripts/windows/lock-check.sh
fi
bash scripts/windows/package.sh
if [ "${DOVEK_WINDOWS_TESTS:-1}" != 0 ]; then
  bash scripts/windows/install-check.sh
fi
echo "windows: done in $(( $(date +%s) - started )) s"
