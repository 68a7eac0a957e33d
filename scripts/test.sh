#!/usr/bin/env bash
# Installs what is missing, builds Dovek with its tests and runs every test headless,
# then checks the Debian package (which installs and removes it: needs root or sudo),
# then the Windows leg: the Windows build's tests under Wine, and its installer
# installed and removed again (scripts/windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
source scripts/cmake-launcher.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${dovek_launcher[@]}"
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
# The Debian package of this build: made, installed, used and removed again.
bash scripts/package-check.sh build
if [ -x scripts/fuzz-smoke.sh ] || [ -f scripts/fuzz-smoke.sh ]; then
  bash scripts/fuzz-smoke.sh
fi
# Bounded, so that a Wine that hangs cannot hold the run: the leg takes about
# 3 to 20 minutes (see the README's notes), Qt's build for Windows included.
timeout --kill-after=60 2700 bash scripts/windows.sh
