#!/usr/bin/env bash
# Builds the fuzz targets with clang (tree build-fuzz) and runs each one for EXECUTIONS inputs
# (default 10,000,000), one after another, starting from its seeds in fuzz/corpus/<target>. Prints
# per target the executions, the time taken and the crashes; exits 1 when any target crashed, with
# the crashing input left in build-fuzz/crashes/. MAX_SECONDS, when given, also ends each target's
# run after that many seconds.
#
#   scripts/fuzz.sh [EXECUTIONS [MAX_SECONDS]]
#
# FUZZ_TARGETS="name ..." runs only those targets. FUZZ_WORKERS=N runs N fuzzer processes per target
# on one shared corpus (each picks up what the others find), splitting the executions between them.
set -euo pipefail
cd "$(dirname "$0")/.."
executions=${1:-10000000}
max_seconds=${2:-0}
workers=${FUZZ_WORKERS:-1}
all_targets=$(cd fuzz/corpus && echo *)
targets=${FUZZ_TARGETS:-$all_targets}
if ! [[ $workers =~ ^[1-9][0-9]*$ ]]; then
  echo "FUZZ_WORKERS must be a whole number of at least 1, not '$workers'" >&2
  exit 2
fi
for name in $targets; do
  if [ ! -d "fuzz/corpus/$name" ]; then
    echo "no fuzz target $name (targets: $all_targets)" >&2
    exit 2
  fi
done
bash scripts/setup.sh

echo "== fuzz build (clang, libFuzzer + ASan + UBSan)"
# Line tables only: full debug information makes the coroutine-heavy sources several times slower to
# compile, and the sanitizers' reports need no more than file and line.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
  -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DSTRELL_BUILD_ACCESS=ON -DSTRELL_BUILD_CASTING=ON -DSTRELL_BUILD_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets

mkdir -p build-fuzz/crashes build-fuzz/logs
export AVAHI_COMPAT_NOWARN=1  # the DNS-SD compatibility library otherwise warns on every use
# AddressSanitizer keeps every distinct allocation stack for good, and the recursive JSON parser
# makes a new one for nearly every nesting pattern: with the default 30 frames resident memory grew
# by about 200 bytes an input until libFuzzer's 2 GB limit stopped a long run. Two frames keep it
# flat; a crash's own stack is always whole, and a saved input replays with full stacks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=2}
failed=0
printf '%-22s %14s %9s %8s\n' target executions seconds crashes
for name in $targets; do
  seeds=fuzz/corpus/$name
  # New inputs go to a scratch corpus, so the committed seeds stay as they are.
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  rm -f build-fuzz/logs/"$name".*.log  # the executions are summed from this run's logs only
  start=$(date +%s%N)
  pids=()
  for ((w = 1; w <= workers; w++)); do
    share=$((executions / workers + (w <= executions % workers ? 1 : 0)))
    "build-fuzz/fuzz/${name}_fuzz" -runs="$share" -max_total_time="$max_seconds" -print_final_stats=1 -seed="$w$RANDOM" \
      -artifact_prefix="build-fuzz/crashes/$name-" "$corpus" "$seeds" >"build-fuzz/logs/$name.$w.log" 2>&1 &
    pids+=($!)
  done
  crashes=0
  for ((w = 1; w <= workers; w++)); do
    if ! wait "${pids[w - 1]}"; then
      crashes=$((crashes + 1))  # each worker stops at its first one
      echo "-- $name worker $w failed; the end of build-fuzz/logs/$name.$w.log:"
      tail -40 "build-fuzz/logs/$name.$w.log"
    fi
  done
  tenths=$((($(date +%s%N) - start) / 100000000))
  ran=$(awk '/^stat::number_of_executed_units:/ {n += $2} END {print n}' build-fuzz/logs/"$name".*.log)
  [ "$crashes" -eq 0 ] || failed=1
  printf '%-22s %14s %7d.%d %8s\n' "$name" "${ran:-?}" $((tenths / 10)) $((tenths % 10)) "$crashes"
done
exit "$failed"
