#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git curl ca-certificates iproute2 procps psmisc python3
  # Compiled objects kept between test runs (scripts/test.sh): a run rebuilds only what changed.
  ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  # clang and its libFuzzer runtime, for the fuzz build only (scripts/fuzz.sh); GCC builds everything else.
  clang libclang-rt-14-dev
  # The house layout and naming rule (.clang-format, .clang-tidy), checked by scripts/lint.sh.
  clang-format clang-tidy
  libasio-dev libssl-dev libcpp-httplib-dev libjsoncpp-dev
  dpkg-dev patch xz-utils libc-ares-dev dante-server
  libevent-dev
  # A gateway fleet: haproxy in front (the fleet tests run it with the PROXY protocol), redis-server for shared
  # state, reached through hiredis' asynchronous API.
  haproxy redis-server libhiredis-dev
  libavahi-compat-libdnssd-dev avahi-daemon avahi-utils dbus
  libx11-dev libxrandr-dev libxtst-dev libxext-dev x11-xserver-utils x11-utils xvfb
  libpulse-dev pulseaudio pulseaudio-utils libxss-dev
  liblog4cplus-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-pulseaudio
  # ovra-receive: its window's video sink (ximagesink, gstreamer1.0-x) and its DNS-SD announcement through
  # avahi-daemon on GLib's main loop (avahi-client, avahi-glib).
  gstreamer1.0-x libavahi-client-dev libavahi-glib-dev
  # bench_receive: the bare decode-and-display pipeline it measures ovra-receive against (gst-launch-1.0).
  gstreamer1.0-tools
  # Manual pages made from the programs' help (help2man), rendered by the tests (groff-base, man-db); the units
  # checked by systemd-analyze (systemd); the global-mode test runs strell with only an ambient capability
  # (setpriv, util-linux).
  help2man groff-base man-db systemd util-linux
  # Readiness and stop notices to systemd (sd_notify) for Type=notify units.
  libsystemd-dev
  # The Debian packages: built by debhelper (dpkg-buildpackage, dpkg-dev above), checked by lintian.
  debhelper lintian
  # The Windows build of the access programs: MinGW-w64's C++ compiler with the posix thread model (std::thread)
  # and its tools; Wine runs the Windows programs and their tests here, without a display.
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine
  # Node.js, with the Node-API headers in /usr/include/node: the addon builds against them and its tests run in it;
  # TypeScript's compiler (tsc) checks the addon's declarations.
  nodejs node-typescript
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The addon builds against the Node-API headers. Node.js from its own archive ships them; Debian's nodejs
# leaves them to libnode-dev.
if [ ! -f /usr/include/node/node_api.h ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libnode-dev
fi

# lwIP is built from Debian's source package with the project's own options.
bash "$(dirname "$0")/fetch_lwip.sh"
