#!/usr/bin/env bash
# The Windows release in one command: strell.exe and strell-gateway.exe built optimised and stripped
# (one file each, Windows' own DLLs only: checked), their README and the licence texts of everything
# linked into them, zipped as strell-VERSION-windows-x64.zip into dist/ (or $1).
# Usage: scripts/release_windows.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mkdir -p "${1:-dist}" && cd "${1:-dist}" && pwd)
build=${STRELL_RELEASE_BUILD:-build-win-release}
triplet=x86_64-w64-mingw32

bash scripts/setup.sh
bash scripts/mingw_deps.sh
nice -n 19 cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSTRELL_BUILD_ACCESS=ON -DSTRELL_BUILD_CASTING=OFF >/dev/null
nice -n 19 cmake --build "$build" -j "$(nproc)" --target strell strell-gateway
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=strell-$version-windows-x64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/licenses"

for program in app/strell/strell.exe app/strell-gateway/strell-gateway.exe; do
  "$triplet-strip" -o "$stage/$name/$(basename "$program")" "$build/$program"
  # A DLL outside Windows (the C++ or thread run time, say) would have to ship beside the program.
  foreign=$("$triplet-objdump" -p "$build/$program" | sed -n 's/^\s*DLL Name: //p' |
    grep -viE '^(kernel32|advapi32|user32|ws2_32|mswsock|iphlpapi|bcrypt|crypt32|msvcrt|shell32|ole32)\.dll$' || true)
  if [ -n "$foreign" ]; then
    echo "release_windows: $(basename "$program") needs DLLs Windows does not have: $foreign" >&2
    exit 1
  fi
done

# Text files with Windows line ends.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf packaging/windows/README.txt "$stage/$name/README.txt"
crlf LICENSE "$stage/$name/LICENSE.txt"
# The libraries are built from the Debian source packages of the versions installed here
# (scripts/mingw_deps.sh), so Debian's copyright files state their licences.
for pair in openssl:libssl-dev c-ares:libc-ares-dev jsoncpp:libjsoncpp-dev asio:libasio-dev \
  cpp-httplib:libcpp-httplib-dev mingw-w64-runtime:mingw-w64-x86-64-dev gcc-runtime:gcc-mingw-w64-base; do
  crlf "/usr/share/doc/${pair#*:}/copyright" "$stage/$name/licenses/${pair%%:*}.txt"
done

rm -f "$out/$name.zip"
(cd "$stage" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
echo "release_windows: $out/$name.zip"
(cd "$stage" && find "$name" -type f | sort | sed 's/^/  /')
