#!/usr/bin/env bash
# The restless user for a long while: random sequences of a user's steps on
# the real window (offscreen), under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), checked after every step against a
# model of the files (tests/soak/restless_user.h). CI plays fixed seeds; this
# plays random ones.
#   DOVEK_SOAK_SECONDS  how long each run plays (default 3600)
#   DOVEK_SOAK_JOBS     runs side by side, each with seeds of its own (default 1)
#   DOVEK_SOAK_STEPS    steps a sequence (default 300)
# A failing sequence is shrunk and kept in build-soak/soak-findings/ as
# seed-N.steps; replay one with
#   DOVEK_SOAK_REPLAY=FILE build-soak/tests/soak/soak_tests --gtest_filter=Soak.ReplayOfAFile
# and, with the fix, add it to tests/soak/regressions/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

build=build-soak
seconds="${DOVEK_SOAK_SECONDS:-3600}"
jobs="${DOVEK_SOAK_JOBS:-1}"
findings="$PWD/$build/soak-findings"

source scripts/cmake-launcher.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOVEK_PARTS="jet;platform;calendar;daybook;app;tools" -DDOVEK_SANITIZE=ON "${dovek_launcher[@]}"
cmake --build "$build" -j"$(nproc)" --target soak_tests dovekdb

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$findings"
status=0
pids=()
for ((job = 1; job <= jobs; ++job)); do
  DOVEK_SOAK_SECONDS="$seconds" DOVEK_SOAK_OUT="$findings" \
    "$build/tests/soak/soak_tests" --gtest_filter=Soak.RandomSeedsForAWhile \
    >"$findings/run-$job.log" 2>&1 &
  pids+=($!)
done
for ((job = 1; job <= jobs; ++job)); do
  wait "${pids[job - 1]}" || status=1
  grep -h "restless user:" "$findings/run-$job.log" || echo "run $job ended early: see $findings/run-$job.log"
done
ls "$findings"/*.steps 2>/dev/null && echo "failing sequences kept in $findings" >&2
exit "$status"
