#!/usr/bin/env bash
# Makes Dovek's Debian package, build-package/dovek_VERSION_ARCH.deb, to be
# installed with
#   sudo apt-get install ./build-package/dovek_*.deb
# Builds the programs in build-package (no tests, no benchmarks), or, given a
# build folder as its one argument, brings that one up to date and packs it
# (CI packs the build it has just tested). Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-package
build="${1:-$out}"
{
  bash scripts/deps.sh
  source scripts/cmake-launcher.sh
  if [ "$build" = "$out" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOVEK_BUILD_TESTS=OFF \
      -DDOVEK_PARTS="jet;platform;calendar;daybook;app;tools" "${dovek_launcher[@]}"
  fi
  cmake --build "$build" -j"$(nproc)"
  mkdir -p "$out"
  rm -f "$out"/dovek_*.deb
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$PWD/$out"
} >&2
ls "$PWD/$out"/dovek_*.deb
