#!/usr/bin/env bash
# Builds the libraries the Windows build of the access programs needs and Debian ships for Linux only,
# from Debian's own source packages (fetched as scripts/fetch_lwip.sh fetches lwIP: apt checks them
# against the archive's signed index), with the MinGW-w64 cross compiler, static, into
#   ${STRELL_MINGW_DEPS:-~/.cache/strell/mingw-deps}
# Each library is built at the version of the machine's own -dev package (the Linux build's), only the
# part the programs use (no tools, tests or docs), and reused while its stamp names that version and
# this script's recipe. Heavy steps run at the lowest priority on at most two jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix="${STRELL_MINGW_DEPS:-$HOME/.cache/strell/mingw-deps}"
jobs="${STRELL_MINGW_JOBS:-2}"
triplet=x86_64-w64-mingw32
export CC=$triplet-gcc-posix CXX=$triplet-g++-posix AR=$triplet-ar RANLIB=$triplet-ranlib
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
# The files' contents, not their paths: a new clone reuses what an earlier one built.
recipe=$(cat "$0" "$toolchain" | sha256sum | cut -c1-16)
mkdir -p "$prefix/stamps"
work="$prefix/work"

# The version of a source package the machine has a binary of (empty when none is installed: then
# apt takes the newest).
installed_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true; }

# A stamp reads "WANTED RECIPE built ACTUAL": the archive may no longer hold the machine's version, and
# then the newest one is built.
is_current() { [ "$(cut -d' ' -f1-2 "$prefix/stamps/$1" 2>/dev/null)" = "$2 $recipe" ]; }
mark_current() { echo "$2 $recipe built $built_version" >"$prefix/stamps/$1"; }
built_version=""

apt_ready=""
apt_private=()
# A private source list and state under $work: the machine's apt configuration stays as it is.
prepare_apt() {
  [ -n "$apt_ready" ] && return
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources"
  cat >"$work/apt/sources/debian-src.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  apt_private=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt/sources"
    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o Debug::NoLocking=1
    -o APT::Sandbox::User=root)
  apt-get -qq "${apt_private[@]}" update
  apt_ready=1
}

# Unpacks source package $1 into $work/src/$1 and sets built_version: version $2 when the archive still
# has it, else the newest one whose files can be fetched (a mirror may list a security update before
# it serves its files).
fetch_source() {
  local name=$1 version=$2 dest="$work/src/$1" candidates candidate
  prepare_apt
  candidates=$(apt-cache "${apt_private[@]}" showsrc "$name" | sed -n 's/^Version: //p' | sort -urV)
  if [ -n "$version" ] && grep -qxF "$version" <<<"$candidates"; then
    candidates=$(printf '%s\n%s' "$version" "$candidates")
  elif [ -n "$version" ]; then
    echo "mingw_deps: $name $version is no longer in the archive: building the newest"
  fi
  rm -rf "$dest"
  mkdir -p "$work/src"
  for candidate in $candidates; do
    rm -rf "$work/fetch"
    mkdir -p "$work/fetch"
    if (cd "$work/fetch" && apt-get -qq "${apt_private[@]}" source "$name=$candidate" >/dev/null 2>&1); then
      built_version=$candidate
      mv "$work"/fetch/*/ "$dest"
      rm -rf "$work/fetch"
      return
    fi
    echo "mingw_deps: $name $candidate could not be fetched; trying an older one"
  done
  echo "mingw_deps: no source of $name could be fetched" >&2
  return 1
}

cmake_build() {
  local src=$1 build=$2
  shift 2
  nice -n 19 cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSTRELL_MINGW_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  nice -n 19 cmake --build "$build" -j "$jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

build_openssl() {
  local version src
  version=$(installed_version libssl-dev)
  is_current openssl "$version" && return
  echo "mingw_deps: OpenSSL $version"
  fetch_source openssl "$version"
  src="$work/src/openssl"
  # libcrypto alone: the programs use no TLS. Algorithms nothing here uses are left out to keep it short.
  # Configure puts the cross prefix before each tool's name: the compiler is named without it.
  (cd "$src" && export CC=gcc-posix && unset CXX AR RANLIB && nice -n 19 ./Configure mingw64 --cross-compile-prefix=$triplet- --prefix="$prefix" --libdir=lib \
    no-shared no-tests no-module no-engine no-dso no-legacy no-ui-console no-comp no-ct no-ocsp no-cms no-ts no-srp \
    no-camellia no-idea no-seed no-sm2 no-sm3 no-sm4 no-whirlpool no-rc2 no-rc4 no-rc5 no-md4 no-mdc2 no-bf no-cast \
    no-aria >/dev/null)
  (cd "$src" && export CC=gcc-posix && unset CXX AR RANLIB && nice -n 19 make -s -j "$jobs" build_generated >/dev/null &&
    nice -n 19 make -s -j "$jobs" libcrypto.a >/dev/null)
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  rm -rf "$prefix/include/openssl"
  cp -r "$src/include/openssl" "$prefix/include/openssl"
  cp "$src/libcrypto.a" "$prefix/lib/libcrypto.a"
  mark_current openssl "$version"
}

build_cares() {
  local version src
  version=$(installed_version libc-ares-dev)
  is_current c-ares "$version" && return
  echo "mingw_deps: c-ares $version"
  fetch_source c-ares "$version"
  src="$work/src/c-ares"
  # 1.18's inet_net_pton.c names INADDRSZ, which only glibc's <arpa/nameser.h> defines (4: an IPv4 address).
  cmake_build "$src" "$work/build/c-ares" -DCMAKE_C_FLAGS=-DINADDRSZ=4 -DCARES_STATIC=ON -DCARES_SHARED=OFF -DCARES_BUILD_TOOLS=OFF \
    -DCARES_BUILD_TESTS=OFF -DCARES_INSTALL=ON
  mark_current c-ares "$version"
}

build_jsoncpp() {
  local version src
  version=$(installed_version libjsoncpp-dev)
  is_current jsoncpp "$version" && return
  echo "mingw_deps: JsonCpp $version"
  fetch_source libjsoncpp "$version"
  src="$work/src/libjsoncpp"
  cmake_build "$src" "$work/build/jsoncpp" -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_TESTS=OFF \
    -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=ON -DJSONCPP_WITH_CMAKE_PACKAGE=ON
  mark_current jsoncpp "$version"
}

build_googletest() {
  local version src
  version=$(installed_version libgtest-dev)
  is_current googletest "$version" && return
  echo "mingw_deps: GoogleTest $version"
  fetch_source googletest "$version"
  src="$work/src/googletest"
  cmake_build "$src" "$work/build/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  mark_current googletest "$version"
}

# cpp-httplib is one header upstream (Debian splits it into a header and a shared library at build
# time); the header goes in with a pkg-config file of the name the build looks for.
install_httplib() {
  local version src
  version=$(installed_version libcpp-httplib-dev)
  is_current cpp-httplib "$version" && return
  echo "mingw_deps: cpp-httplib $version"
  fetch_source cpp-httplib "$version"
  src="$work/src/cpp-httplib"
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp "$src/httplib.h" "$prefix/include/httplib.h"
  cat >"$prefix/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$prefix
includedir=\${prefix}/include

Name: cpp-httplib
Description: A C++ HTTP server and client library (header only)
Version: ${version%%+*}
Libs: -lws2_32 -lcrypt32
Cflags: -I\${includedir}
PC
  mark_current cpp-httplib "$version"
}

# Asio is headers only: the machine's own package serves both builds.
install_asio() {
  local version
  version=$(installed_version libasio-dev)
  is_current asio "$version" && return
  echo "mingw_deps: Asio $version (headers of libasio-dev)"
  mkdir -p "$prefix/include"
  rm -rf "$prefix/include/asio"
  cp -r /usr/include/asio /usr/include/asio.hpp "$prefix/include/"
  built_version=$version
  mark_current asio "$version"
}

start=$(date +%s)
install_asio
install_httplib
build_cares
build_jsoncpp
build_googletest
build_openssl
rm -rf "$work"
echo "mingw_deps: ready in $prefix ($(($(date +%s) - start)) s)"
