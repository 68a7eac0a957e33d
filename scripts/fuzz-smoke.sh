#!/usr/bin/env bash
# Hostile-input check under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang): builds build-fuzz, runs the tests of every layer there (the
# process-level crash and bulk tests once each: they check the journal and
# the index shape, and under the sanitizers each takes minutes), feeds the
# fuzzer's regression inputs to the fuzz target, then fuzzes for a short,
# bounded time from small cuts of the sample files.
#   DOVEK_FUZZ_SECONDS  length of the fuzzing run (default 60)
#   DOVEK_FUZZ_CUT      bytes kept of each sample as a seed (default 131072)
# An input that makes the fuzzer fail is kept in build-fuzz/fuzz-artifacts/;
# minimise it (jet_open_fuzz -minimize_crash=1 -runs=10000 FILE) and add it
# to fuzz/regressions/ with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
seconds="${DOVEK_FUZZ_SECONDS:-60}"
cut="${DOVEK_FUZZ_CUT:-131072}"
samples="${DOVEK_SAMPLES:-$PWD/../shared/jet-samples}"

source scripts/cmake-launcher.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOVEK_PARTS="jet;platform;calendar;daybook;app;tools" -DDOVEK_FUZZ=ON -DDOVEK_SANITIZE=ON \
  -DDOVEK_SAMPLES_DIR="$samples" "${dovek_launcher[@]}"
cmake --build "$build" -j"$(nproc)"

# Stop at the first report; libFuzzer also checks for leaks.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

slow='CrashKill|RowWriterKill|RowWriterFault|IndexedTableBulk'
echo "== tests of every layer under the sanitizers"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -E "$slow"
echo "== the crash and bulk tests, one case of each"
ctest --test-dir "$build" --output-on-failure -R '^CrashKill\.'
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
  -R 'RowWriterKill\..*/NewBase |RowWriterFault\..*/Open |IndexedTableBulk\..*/Jet3 '

fuzzer="$build/fuzz/jet_open_fuzz"
artifacts="$PWD/$build/fuzz-artifacts"
mkdir -p "$artifacts"

echo "== fuzz regression inputs"
regressions=()
for input in fuzz/regressions/*; do
  [ -f "$input" ] && [ "${input##*.}" != md ] && regressions+=("$input")
done
if [ ${#regressions[@]} -eq 0 ]; then
  echo "fuzz/regressions holds no input" >&2
  exit 1
fi
"$fuzzer" -timeout=10 -rss_limit_mb=2048 "${regressions[@]}"

# Whole samples run about 30 inputs a second, cuts of a few pages (the
# header, the catalog and the first tables) about ten times as many.
echo "== fuzzing for ${seconds}s from the first ${cut} bytes of each sample"
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
find "$samples" -name '*.mdb' -print0 |
  while IFS= read -r -d '' sample; do
    head -c "$cut" "$sample" >"$corpus/$(basename "$sample")"
  done
"$fuzzer" -max_total_time="$seconds" -max_len="$cut" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"
