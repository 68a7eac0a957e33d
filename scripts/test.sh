#!/usr/bin/env bash
# Installs what is missing, builds Dovek with its tests and runs every test headless,
# then checks the Debian package (which installs and removes it: needs root or sudo).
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
