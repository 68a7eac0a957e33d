#!/usr/bin/env bash
# Installs what is missing, builds Dovek, makes a blank day-book base to open
# (never overwriting one that exists) and starts the program in the base's
# folder: the open dialog sets no folder of its own, so it shows the folder
# the program started in, with the base in it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/cmake-launcher.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOVEK_BUILD_TESTS=OFF "${dovek_launcher[@]}"
cmake --build build -j"$(nproc)"
base_dir="${HOME}/Dovek"
mkdir -p "$base_dir"
if [ ! -e "$base_dir/dovek.mdb" ] && ./build/tools/dovekdb newbase "$base_dir/dovek.mdb" 2>/dev/null; then
  echo "A blank base is ready to open: $base_dir/dovek.mdb"
fi
program="$PWD/build/app/dovek"
cd "$base_dir"
exec "$program"
