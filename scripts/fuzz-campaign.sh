#!/usr/bin/env bash
# A long fuzzing campaign, outside CI: builds the fuzz targets under
# AddressSanitizer and UndefinedBehaviorSanitizer (in build-fuzz, as
# scripts/fuzz-smoke.sh does) and runs one target for a long time, at low
# priority, keeping its corpus between campaigns.
#   scripts/fuzz-campaign.sh [write|open] [SECONDS]   (default: write, 3600)
#   DOVEK_FUZZ_BUILD  build folder (default build-fuzz)
#   DOVEK_FUZZ_JOBS   fuzzing processes in parallel (default 1)
#   DOVEK_FUZZ_CUT    bytes kept of each sample as a seed (default 131072)
# The log goes to BUILD/campaign-TARGET.log, the corpus to
# BUILD/corpus-TARGET/, a failing input to BUILD/fuzz-artifacts/; minimise
# such an input and add it with its fix to fuzz/write-regressions/ (write)
# or fuzz/regressions/ (open).
set -euo pipefail
cd "$(dirname "$0")/.."

target="${1:-write}"
seconds="${2:-3600}"
build="${DOVEK_FUZZ_BUILD:-build-fuzz}"
jobs="${DOVEK_FUZZ_JOBS:-1}"
cut="${DOVEK_FUZZ_CUT:-131072}"
samples="${DOVEK_SAMPLES:-$PWD/../shared/jet-samples}"
case "$target" in
  write) fuzzer="jet_write_fuzz"; max_len=$((cut + 20000)); timeout=20 ;;
  open) fuzzer="jet_open_fuzz"; max_len="$cut"; timeout=10 ;;
  *) echo "usage: $0 [write|open] [SECONDS]" >&2; exit 2 ;;
esac

source scripts/cmake-launcher.sh
source scripts/fuzz-seeds.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOVEK_PARTS="jet;tools" -DDOVEK_BUILD_TESTS=OFF -DDOVEK_FUZZ=ON -DDOVEK_SANITIZE=ON \
  -DDOVEK_SAMPLES_DIR="$samples" "${dovek_launcher[@]}" >/dev/null
cmake --build "$build" -j2 --target "$fuzzer" dovekdb

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

corpus="$build/corpus-$target"
artifacts="$PWD/$build/fuzz-artifacts"
log="$build/campaign-$target.log"
mkdir -p "$corpus" "$artifacts"
if [ -z "$(ls -A "$corpus")" ]; then
  if [ "$target" = write ]; then
    write_seeds "$corpus" "$samples" "$cut" "$build/tools/dovekdb"
  else
    open_seeds "$corpus" "$samples" "$cut"
  fi
fi
# With more than one job libFuzzer writes each one's log to fuzz-N.log in
# the current folder: the build folder.
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
echo "fuzzing $fuzzer for ${seconds}s; log: $log"
(cd "$build" && nice -n 10 "fuzz/$fuzzer" -max_total_time="$seconds" -max_len="$max_len" \
  -timeout="$timeout" -rss_limit_mb=2048 "${parallel[@]}" \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "corpus-$target") >"$log" 2>&1
tail -n 20 "$log"
