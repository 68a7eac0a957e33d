#!/usr/bin/env bash
# Installs the Debian packages that building and testing Dovek need, when any is missing,
# and the packages named as arguments (those of scripts/windows.sh).
set -euo pipefail
packages=(build-essential cmake ninja-build qt6-base-dev libgl-dev libgtest-dev libgmock-dev
          libbenchmark-dev fonts-wine mdbtools clang libclang-rt-dev ccache poppler-utils
          dpkg-dev lintian desktop-file-utils man-db file "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
