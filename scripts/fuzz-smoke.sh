#!/usr/bin/env bash
# Hostile-input check of the Access file engine, under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang): builds build-fuzz, runs the jet tests
# there, feeds the fuzzer's regression inputs to the fuzz target, then fuzzes
# for a short, bounded time from the sample files.
#   DOVEK_FUZZ_SECONDS  length of the fuzzing run (default 60)
# An input that makes the fuzzer fail is kept in build-fuzz/fuzz-artifacts/;
# minimise it (jet_open_fuzz -minimize_crash=1 -runs=10000 FILE) and add it
# to fuzz/regressions/ with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
seconds="${DOVEK_FUZZ_SECONDS:-60}"
samples="${DOVEK_SAMPLES:-$PWD/../shared/jet-samples}"

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOVEK_PARTS=jet -DDOVEK_FUZZ=ON -DDOVEK_SANITIZE=ON -DDOVEK_SAMPLES_DIR="$samples"
cmake --build "$build" -j"$(nproc)"

# Stop at the first report; libFuzzer also checks for leaks.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

# The process-level crash and bulk tests check the journal and the index
# shape, not memory use; they run in the normal build and would take most of
# the time here under the sanitizers.
echo "== jet tests under the sanitizers"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
  -E 'CrashKill|RowWriterKill|RowWriterFault|IndexedTableBulk'

fuzzer="$build/fuzz/jet_open_fuzz"
artifacts="$PWD/$build/fuzz-artifacts"
mkdir -p "$artifacts"

echo "== fuzz regression inputs"
regressions=()
for input in fuzz/regressions/*; do
  [ -f "$input" ] && [ "${input##*.}" != md ] && regressions+=("$input")
done
if [ ${#regressions[@]} -gt 0 ]; then
  "$fuzzer" -timeout=10 -rss_limit_mb=2048 "${regressions[@]}"
else
  echo "(none)"
fi

echo "== fuzzing for ${seconds}s"
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
find "$samples" -name '*.mdb' -exec cp {} "$corpus/" \;
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"
