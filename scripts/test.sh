#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal build, the unit and
# process tests again under AddressSanitizer + UndefinedBehaviorSanitizer, and again under
# ThreadSanitizer; every fuzz target briefly; then the Windows build of the access programs with its
# tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# Compiled objects are kept between runs by ccache (~/.cache/ccache): a run after a small change
# compiles what changed. Paths inside the checkout are hashed relative to it, so a new clone hits too.
export CCACHE_BASEDIR=$PWD
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}
export STRELL_COMPILER_LAUNCHER=ccache
# Tests build at -O0 without debug information: the coroutine-heavy sources take several times
# longer to compile with -g, and three builds must fit comfortably in CI's time on two cores.
build() {  # build DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O0 -DCMAKE_C_FLAGS=-O0 \
    -DCMAKE_C_COMPILER_LAUNCHER="$STRELL_COMPILER_LAUNCHER" -DCMAKE_CXX_COMPILER_LAUNCHER="$STRELL_COMPILER_LAUNCHER" "$@" \
    >/dev/null
  cmake --build "$dir" -j "$jobs"
}
run_tests() {  # run_tests DIR
  ctest --test-dir "$1" --output-on-failure -j 2 --timeout 600
}

echo "== build and test"
# The benchmarks are compiled here too (never run), so that a change that breaks one shows.
build build -DSTRELL_BUILD_ACCESS=ON -DSTRELL_BUILD_CASTING=ON -DSTRELL_BUILD_BENCH=ON
run_tests build

echo "== layout and names of the files the last commit touches"
bash scripts/lint.sh HEAD~1 build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
build build-asan -DSANITIZE=address -DSTRELL_BUILD_ACCESS=ON -DSTRELL_BUILD_CASTING=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan

echo "== ThreadSanitizer (the access client's I/O loops and the casting kit)"
build build-tsan -DSANITIZE=thread -DSTRELL_BUILD_ACCESS=ON -DSTRELL_BUILD_CASTING=ON
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp run_tests build-tsan

echo "== fuzz targets, briefly (scripts/fuzz.sh runs them for longer)"
bash scripts/fuzz.sh 20000 10

echo "== the Windows build (MinGW-w64) and its tests under Wine, against the Linux build"
bash scripts/test_windows.sh build build-win
