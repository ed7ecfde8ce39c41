#!/usr/bin/env bash
# The Windows build of the access programs and its tests, from this Linux machine: the cross-built
# libraries (scripts/mingw_deps.sh, reused when built before), the programs and unit tests built with
# MinGW-w64 into build-win, the unit tests run under Wine through CTest, then the Windows programs
# against the Linux ones (tests/windows/interop_test.py; the Linux build is in build-lin, or $1), and
# strell.exe as a service under Wine's service manager (tests/windows/service_test.py).
# Heavy steps run at the lowest priority on two jobs; $STRELL_COMPILER_LAUNCHER (ccache, set by
# scripts/test.sh) keeps compiled objects between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build-lin}
windows_build=${2:-build-win}
export STRELL_WINEPREFIX="${STRELL_WINEPREFIX:-/tmp/strell-wine-$(id -u)}"
# Whatever Wine leaves running (its server) ends with this script.
trap 'WINEPREFIX="$STRELL_WINEPREFIX" wineserver -k 2>/dev/null || true' EXIT

bash scripts/mingw_deps.sh
nice -n 19 cmake -S . -B "$windows_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O0 -DCMAKE_C_FLAGS=-O0 -DSTRELL_BUILD_ACCESS=ON -DSTRELL_BUILD_CASTING=OFF \
  ${STRELL_COMPILER_LAUNCHER:+-DCMAKE_C_COMPILER_LAUNCHER=$STRELL_COMPILER_LAUNCHER -DCMAKE_CXX_COMPILER_LAUNCHER=$STRELL_COMPILER_LAUNCHER} \
  >/dev/null
nice -n 19 cmake --build "$windows_build" -j 2
(cd "$windows_build" && nice -n 19 ctest --output-on-failure -j 2)
[ -x "$linux_build/app/strell/strell" ] || { echo "test_windows: no Linux build in $linux_build" >&2; exit 2; }
nice -n 19 python3 tests/windows/interop_test.py "$linux_build" "$windows_build"
nice -n 19 python3 tests/windows/service_test.py "$linux_build" "$windows_build"
