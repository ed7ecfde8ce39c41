#!/usr/bin/env bash
# Builds and runs the benchmarks (never part of the tests). Each prints its figures as ratios
# against a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTRELL_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)"
for bench in build-bench/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench"
done
