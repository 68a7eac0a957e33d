#!/usr/bin/env bash
# Hostile-input check under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang): builds build-fuzz, runs the tests of every layer there (the
# process-level crash and bulk tests once each: they check the journal and
# the index shape, and under the sanitizers each takes minutes), feeds the
# fuzzers' regression inputs to the fuzz targets, then fuzzes each target
# for a short, bounded run: the read target (jet_open_fuzz) from small cuts
# of the sample files, the write target (jet_write_fuzz) from the same cuts
# and bases the engine writes, each with a short script of writes.
# The runs are repeatable: a fixed seed and a fixed number of inputs, so a
# green run stays green on any machine and a red one is red everywhere;
# finding new faults is the campaign's job (scripts/fuzz-campaign.sh).
#   DOVEK_FUZZ_SEED     seed of both runs (default 1)
#   DOVEK_FUZZ_RUNS     inputs of each run (default 8000)
#   DOVEK_FUZZ_SECONDS  a cap on each run's time, for slow machines (default 300)
#   DOVEK_FUZZ_CUT      bytes kept of each sample as a seed (default 131072)
# An input that makes a fuzzer fail is kept in build-fuzz/fuzz-artifacts/;
# minimise it (jet_open_fuzz -minimize_crash=1 -runs=10000 FILE) and add it
# with the fix to fuzz/regressions/ (read target) or
# fuzz/write-regressions/ (write target). Long runs: scripts/fuzz-campaign.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
seed="${DOVEK_FUZZ_SEED:-1}"
runs="${DOVEK_FUZZ_RUNS:-8000}"
seconds="${DOVEK_FUZZ_SECONDS:-300}"
cut="${DOVEK_FUZZ_CUT:-131072}"
samples="${DOVEK_SAMPLES:-$PWD/../shared/jet-samples}"

source scripts/cmake-launcher.sh
source scripts/fuzz-seeds.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOVEK_PARTS="jet;platform;calendar;daybook;app;tools" -DDOVEK_FUZZ=ON -DDOVEK_SANITIZE=ON \
  -DDOVEK_SAMPLES_DIR="$samples" "${dovek_launcher[@]}"
cmake --build "$build" -j"$(nproc)"

# Stop at the first report; libFuzzer also checks for leaks.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

slow='CrashKill|RowWriterKill|RowWriterFault|IndexedTableBulk|PowerLoss'
echo "== tests of every layer under the sanitizers"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -E "$slow"
echo "== the power-loss replay"
ctest --test-dir "$build" --output-on-failure -R '^PowerLoss\.'

echo "== the crash and bulk tests, one case of each"
ctest --test-dir "$build" --output-on-failure -R '^CrashKill\.'
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
  -R 'RowWriterKill\..*/NewBase |RowWriterFault\..*/Open |IndexedTableBulk\..*/Jet3 '

fuzzer="$build/fuzz/jet_open_fuzz"
artifacts="$PWD/$build/fuzz-artifacts"
mkdir -p "$artifacts"

writer="$build/fuzz/jet_write_fuzz"

# Runs fuzz target $1 on every input kept in folder $2 (not its README).
run_regressions() {
  local target="$1" folder="$2" input inputs=()
  for input in "$folder"/*; do
    [ -f "$input" ] && [ "${input##*.}" != md ] && inputs+=("$input")
  done
  if [ ${#inputs[@]} -eq 0 ]; then
    echo "$folder holds no input" >&2
    exit 1
  fi
  "$target" -timeout=20 -rss_limit_mb=2048 "${inputs[@]}"
}

echo "== fuzz regression inputs"
run_regressions "$fuzzer" fuzz/regressions
echo "== write fuzz regression inputs"
run_regressions "$writer" fuzz/write-regressions

# Whole samples run about 30 inputs a second, cuts of a few pages (the
# header, the catalog and the first tables) about ten times as many.
echo "== fuzzing ${runs} inputs (seed ${seed}) from the first ${cut} bytes of each sample"
corpus="$(mktemp -d)"
writes="$(mktemp -d)"
trap 'rm -rf "$corpus" "$writes"' EXIT
open_seeds "$corpus" "$samples" "$cut"
"$fuzzer" -seed="$seed" -runs="$runs" -max_total_time="$seconds" -max_len="$cut" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"

# -max_len leaves room for a whole new day-book base (35 pages) and a script.
echo "== fuzzing ${runs} scripts of writes (seed ${seed})"
write_seeds "$writes" "$samples" "$cut" "$build/tools/dovekdb"
"$writer" -seed="$seed" -runs="$runs" -max_total_time="$seconds" -max_len=$((cut + 20000)) -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$writes"
