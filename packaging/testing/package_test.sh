#!/bin/bash
# Builds both Debian packages from this build tree with cpack, checks their control data and contents, has apt
# resolve their dependencies against this system (a simulation: nothing is installed), installs them with dpkg
# into a root of the test's own, runs the installed programs from there, and removes them again.
# Argument: the build tree.
set -euo pipefail
# Outputs are taken whole before they are searched: grep -q leaving a pipe early would fail the writer with SIGPIPE.
build=$1
work=$(mktemp -d)
gateway_pid=""
cleanup() {
  [ -n "$gateway_pid" ] && kill "$gateway_pid" 2>/dev/null && wait "$gateway_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
strell_deb=$(echo "$work"/out/strell_*.deb)
kit_deb=$(echo "$work"/out/ovra-cast-kit_*.deb)
[ -f "$strell_deb" ] && [ -f "$kit_deb" ] || fail "packages missing: $(ls "$work/out")"

# Control data: the names, and dependencies computed from the binaries plus those named by hand.
field() { dpkg-deb --field "$1" "$2"; }
[ "$(field "$strell_deb" Package)" = strell ] || fail "strell package name"
[ "$(field "$kit_deb" Package)" = ovra-cast-kit ] || fail "casting package name"
depends=$(field "$strell_deb" Depends)
for dep in iproute2 libssl3 libc-ares2 libc6; do
  grep -qw "$dep" <<<"$depends" || fail "strell does not depend on $dep: $depends"
done
depends=$(field "$kit_deb" Depends)
for dep in gstreamer1.0-plugins-ugly libgstreamer1.0-0 liblog4cplus-2.0.5 libx11-6 libevent-2.1-7; do
  grep -qw "$dep" <<<"$depends" || fail "ovra-cast-kit does not depend on $dep: $depends"
done

# Contents: everything in its place under /usr, nothing outside it.
dpkg-deb --contents "$strell_deb" | awk '{print $6}' >"$work/strell.contents"
dpkg-deb --contents "$kit_deb" | awk '{print $6}' >"$work/kit.contents"
for path in ./usr/bin/strell ./usr/bin/strell-gateway ./usr/share/man/man1/strell.1.gz ./usr/share/man/man1/strell-gateway.1.gz \
            ./usr/lib/systemd/system/strell-gateway.service ./usr/lib/systemd/system/strell-global@.service \
            ./usr/lib/systemd/user/strell.service ./usr/share/doc/strell/README.md; do
  grep -qxF "$path" "$work/strell.contents" || fail "strell lacks $path"
done
for path in ./usr/bin/ovra-send ./usr/bin/log.properties ./usr/lib/libovra_sender_wrapper.so ./usr/lib/libDravik.so \
            ./usr/lib/libPipra.so ./usr/include/ovra_sender.h ./usr/lib/pkgconfig/ovra-sender.pc \
            ./usr/share/ovra-sender/log.properties ./usr/share/man/man1/ovra-send.1.gz \
            ./usr/lib/ovra-cast-kit/ovra_project_addon.node ./usr/lib/ovra-cast-kit/index.d.ts \
            ./usr/lib/ovra-cast-kit/package.json ./usr/lib/ovra-cast-kit/index.js \
            ./usr/share/doc/ovra-cast-kit/README.md; do
  grep -qxF "$path" "$work/kit.contents" || fail "ovra-cast-kit lacks $path"
done
outside=$(cat "$work/strell.contents" "$work/kit.contents" | grep -v '^\./usr/' | grep -vxF './' || true)
[ -z "$outside" ] || fail "the packages install outside /usr: $outside"

# apt resolves every dependency of both packages on this system (the simulation installs nothing).
apt-get install --simulate --no-install-recommends "$strell_deb" "$kit_deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt cannot install the packages"; }
grep -q '^Inst strell ' "$work/apt.log" && grep -q '^Inst ovra-cast-kit ' "$work/apt.log" ||
  { cat "$work/apt.log"; fail "apt would not install both"; }

# dpkg installs them into a root of our own, with an empty package database: the dependencies are this system's,
# checked above, so dpkg is told not to look for them there. It runs the maintainer scripts chrooted into that root
# (the casting package's call ldconfig for its libraries): the root gets a shell and ldconfig.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
for file in /bin/sh /sbin/ldconfig $(ldd /bin/sh | grep -o '/[^ ]*'); do
  mkdir -p "$root$(dirname "$file")"
  cp -L "$file" "$root$file"
done
find "$root" ! -type d | sort >"$work/before"
dpkg --root="$root" --force-depends --install "$strell_deb" "$kit_deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg --install"; }
for package in strell ovra-cast-kit; do
  output=$(dpkg --root="$root" --status "$package")
  grep -qx 'Status: install ok installed' <<<"$output" || fail "$package not installed: $output"
done

# The installed programs run from there (ovra-send finds the installed libraries beside itself, in $root/usr/lib).
output=$("$root/usr/bin/strell" -v)
grep -q '^strell version' <<<"$output" || fail "strell -v: $output"
output=$("$root/usr/bin/ovra-send" --help)
grep -q '^Usage:' <<<"$output" || fail "ovra-send --help: $output"
output=$(ldd "$root/usr/bin/ovra-send")
grep -qF "$root/usr/bin/../lib/libovra_sender_wrapper.so" <<<"$output" ||
  fail "ovra-send does not load the installed SDK: $output"
echo token-of-the-package-test >"$work/tokens"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$root/usr/bin/strell-gateway" --listen "127.0.0.1:$port" --tokens-file "$work/tokens" --stats-interval 0 \
  2>"$work/gateway.log" &
gateway_pid=$!
for _ in $(seq 50); do
  grep -q "Embeded socks5 server start" "$work/gateway.log" && break
  sleep 0.1
done
grep -q "Embeded socks5 server start" "$work/gateway.log" || { cat "$work/gateway.log"; fail "the gateway did not listen"; }
python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 2).close()" || fail "no connection to the gateway"
kill "$gateway_pid"
wait "$gateway_pid" 2>/dev/null || true
gateway_pid=""

# Removal leaves nothing behind.
dpkg --root="$root" --purge strell ovra-cast-kit >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
# ldconfig's cache of the root's libraries is no file of the packages.
left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o ! -type d ! -path "$root/etc/ld.so.cache" -print | sort |
       comm -13 "$work/before" -)
[ -z "$left" ] || fail "left after removal: $left"
for package in strell ovra-cast-kit; do
  if dpkg --root="$root" --status "$package" >/dev/null 2>&1; then fail "$package still known to dpkg"; fi
done
echo "both packages built, installed, ran and were removed"
