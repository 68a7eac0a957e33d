#!/usr/bin/env bash
# Checks Dovek's Debian package as a user gets it: makes it (scripts/package.sh,
# packing the build folder given as the one argument, build-package when none),
# checks what it holds and what lintian says, installs it with apt-get, runs the
# installed programs from the command path, and removes it again, checking that
# nothing of it is left. A dovek package installed before is removed first.
# Needs root or sudo (apt-get); fails on the first thing that is wrong.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "package-check: $*" >&2; exit 1; }
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

deb="$(bash scripts/package.sh "${1:-build-package}" | tail -n 1)"
[ -f "$deb" ] || fail "no package made"
version="$(dpkg-deb -f "$deb" Version)"
echo "== $deb"

echo "== the package holds the programs, their menu entry, icon and manual pages, and no more"
expected="/usr/bin/dovek
/usr/bin/dovekdb
/usr/share/applications/dovek.desktop
/usr/share/doc/dovek/changelog.Debian.gz
/usr/share/doc/dovek/copyright
/usr/share/man/man1/dovek.1.gz
/usr/share/man/man1/dovekdb.1.gz
/usr/share/mime/packages/dovek.xml"
for size in 16 32 48 64 128 256; do
  expected+=$'\n'"/usr/share/icons/hicolor/${size}x${size}/apps/dovek.png"
done
files="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|; /[^/]$/p' | LC_ALL=C sort)"
diff <(echo "$expected" | LC_ALL=C sort) <(echo "$files") || fail "the package holds other files than expected"
for field in Depends Recommends Maintainer Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
done
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends does not name the Qt libraries"
[ "$(dpkg-deb -f "$deb" Recommends)" = "fonts-wine, mdbtools" ] || fail "Recommends is not fonts-wine, mdbtools"

echo "== lintian"
lintian --fail-on error "$deb"

if dpkg-query -W -f='${Status}' dovek 2>/dev/null | grep -q "installed"; then
  echo "== removing the dovek package installed before"
  $sudo apt-get purge -y -qq -o DPkg::Lock::Timeout=300 dovek
fi

# Every path the package brings (folders too), and which of them were there before.
paths="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$' | LC_ALL=C sort)"
present_before="$(while read -r p; do [ -e "$p" ] && echo "$p"; done <<<"$paths" || true)"

echo "== installing with apt-get"
case "$deb" in /*) ;; *) deb="./$deb" ;; esac
$sudo apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb"
trap '$sudo apt-get purge -y -qq -o DPkg::Lock::Timeout=300 dovek >/dev/null 2>&1 || true' EXIT
diff <(echo "$files") <(dpkg -L dovek | while read -r p; do [ -f "$p" ] && echo "$p"; done | LC_ALL=C sort) ||
  fail "dpkg -L dovek does not list what the package holds"

echo "== the installed programs, from the command path"
work="$(mktemp -d)"
(
  cd "$work"
  export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  [ "$(command -v dovekdb)" = /usr/bin/dovekdb ] || fail "dovekdb is not /usr/bin/dovekdb"
  [ "$(command -v dovek)" = /usr/bin/dovek ] || fail "dovek is not /usr/bin/dovek"
  [ "$(dovekdb --version)" = "dovekdb ${version%-*}" ] || fail "dovekdb --version: $(dovekdb --version)"
  [ "$(dovek --version)" = "dovek ${version%-*}" ] || fail "dovek --version: $(dovek --version)"
  dovekdb newbase trips.mdb
  [ "$(dovekdb tables trips.mdb | tr '\n' ' ')" = "Main Expenses Milage Location Payment Vehicle " ] ||
    fail "the new base does not hold the day book's tables"
  # The installed window opens a base named on its command line.
  opened="$(XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen DOVEK_EXIT_AFTER_START=1 dovek trips.mdb 2>errors)"
  [ "$opened" = "opened $work/trips.mdb" ] && [ ! -s errors ] ||
    fail "dovek trips.mdb: $opened $(cat errors)"
  desktop-file-validate /usr/share/applications/dovek.desktop
  grep -q '^Exec=dovek %f$' /usr/share/applications/dovek.desktop || fail "the entry does not start dovek %f"
  # An .accdb is of the type the entry names.
  grep -q 'accdb' /usr/share/mime/globs2 || fail "the desktop knows no .accdb files"
  [ "$(man -w dovekdb)" = /usr/share/man/man1/dovekdb.1.gz ] || fail "man -w dovekdb: $(man -w dovekdb)"
  [ "$(man -w dovek)" = /usr/share/man/man1/dovek.1.gz ] || fail "man -w dovek: $(man -w dovek)"
  # The pages read without a complaint from the formatter.
  for page in dovek dovekdb; do
    warnings="$(MANWIDTH=80 man --warnings "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man $page: $warnings"
  done
)
rm -rf "$work"

echo "== removing it again"
$sudo apt-get purge -y -qq -o DPkg::Lock::Timeout=300 dovek
trap - EXIT
left="$(while read -r p; do [ -e "$p" ] && echo "$p"; done <<<"$paths" || true)"
diff <(echo "$present_before") <(echo "$left") || fail "left behind after removal (lines marked >)"
if [ -f /usr/share/applications/mimeinfo.cache ] && grep -q dovek /usr/share/applications/mimeinfo.cache; then
  fail "the desktop's file associations still name dovek"
fi
echo "package-check: OK ($deb)"
