#!/usr/bin/env bash
# Builds Qt 6 for 64-bit Windows (MinGW-w64) from Debian's own source package
# of the host's Qt, into a cache outside the checkout, and prints the prefix.
# Reused while present; rebuilt when the host's Qt version changes.
#
# The source comes through a private apt list made at run time from this
# machine's own apt sources (the same addresses and suites, as deb-src), so
# that no address is written into the project and the system's apt set-up
# is left as it was.
set -euo pipefail
cache="${DOVEK_CACHE:-$HOME/.cache/dovek}"
jobs="${DOVEK_QT_JOBS:-8}"
toolchain="$(cd "$(dirname "$0")/../.." && pwd)/cmake/mingw-w64.cmake"
host_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
tag="qt-${host_version//[^A-Za-z0-9.+-]/_}-mingw64"
prefix="$cache/$tag"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
# Earlier builds of another host version are of no more use.
mkdir -p "$cache"
find "$cache" -maxdepth 1 -name 'qt-*-mingw64*' ! -name "$tag" -exec rm -rf {} +

work="$cache/$tag.build"
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/parts"

# deb-src lines for the suites of this system's release, from sources.list
# (one-line form) and sources.list.d/*.sources (deb822 form).
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
{
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' || true
  fi
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep -E '^[[:space:]]*deb[[:space:]]' "$f" | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' || true
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v codename="$codename" '
      function flush() {
        if (types ~ /(^|[[:space:]])deb($|[[:space:]])/ && enabled != "no" && uris != "") {
          n = split(uris, u, /[[:space:]]+/); m = split(suites, s, /[[:space:]]+/)
          opt = (signed != "") ? "[signed-by=" signed "] " : ""
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
            if (u[i] != "" && s[j] != "") print "deb-src " opt u[i] " " s[j] " " comps
        }
        types = uris = suites = comps = signed = enabled = ""
      }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^[[:space:]]+/, "")
        if (key == "types") types = $0; else if (key == "uris") uris = $0
        else if (key == "suites") suites = $0; else if (key == "components") comps = $0
        else if (key == "signed-by") signed = $0; else if (key == "enabled") enabled = tolower($0) }
      END { flush() }' "$f"
  done
} | { if [ -n "$codename" ]; then grep -E "[[:space:]]$codename(-[a-z]+)?[[:space:]]" || true; else cat; fi; } \
  > "$work/apt/sources.list"
if [ ! -s "$work/apt/sources.list" ]; then
  echo "windows: no apt source of this system's release to take Qt's source from" >&2
  exit 1
fi
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/parts"
             -o "Dir::State::Lists=$work/apt/lists")
# apt fetches as its own unprivileged user, which cannot write into a
# root-owned cache folder: as root, fetch as root.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update -qq
(cd "$work" && apt-get "${apt_options[@]}" source -qq "qt6-base=$host_version" >source.log 2>&1) || {
  cat "$work/source.log" >&2
  exit 1
}
src="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)"

# Only what Dovek uses: Core, Gui, Widgets, PrintSupport and Test, with the
# windows and offscreen platform plugins; the third-party libraries bundled
# (no MinGW build of them exists here). The source package leaves out the
# Wintab headers, hence no tablet events.
mkdir -p "$work/build"
started=$(date +%s)
(
  cd "$work/build"
  "$src/configure" -prefix "$prefix" -xplatform win32-g++ \
    -device-option CROSS_COMPILE=x86_64-w64-mingw32- -qt-host-path /usr \
    -release -shared -opensource -confirm-license -nomake examples -nomake tests \
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -no-icu \
    -no-opengl -no-dbus -no-feature-sql -no-feature-network -no-feature-tabletevent \
    -no-feature-concurrent -no-feature-xml \
    -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  cmake --build . --parallel "$jobs"
  cmake --install .
) >"$work/build.log" 2>&1 || {
  tail -n 60 "$work/build.log" >&2
  echo "windows: Qt's build failed; the whole log is $work/build.log" >&2
  exit 1
}
echo "$(( $(date +%s) - started ))" >"$prefix/.build-seconds"
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
