#!/bin/bash
# Builds the Debian packages from a copy of the source tree with dpkg-buildpackage, as the README's command does,
# checks them with lintian and by their files, then installs, runs and purges them in a copy-on-write copy of this
# system (package_in_system.sh), which leaves the machine itself untouched.
# Arguments: the source tree and lwIP's source (scripts/fetch_lwip.sh puts it into build/_deps/lwip).
set -euo pipefail
# Outputs are taken whole before they are searched: grep -q leaving a pipe early would fail the writer with SIGPIPE.
source_tree=$1
lwip=${2:-$1/build/_deps/lwip}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The copy holds what a checkout holds, and lwIP's fetched source, which the build takes from build/_deps/lwip.
mkdir "$work/src" "$work/src/build"
tar -C "$source_tree" -c --exclude=./.git --exclude='./build*' --exclude='./obj-*' . | tar -C "$work/src" -x
mkdir "$work/src/build/_deps"
cp -a "$lwip" "$work/src/build/_deps/lwip"

# CI's run builds unoptimised and without debug information (noopt, -g left out) on two cores, to keep within its
# time; STRELL_PACKAGE_RELEASE=1 builds as the README's command does, optimised, fortified, with -dbgsym packages.
release=${STRELL_PACKAGE_RELEASE:-0}
build_environment=(DEB_BUILD_OPTIONS="parallel=2")
[ "$release" = 1 ] ||
  build_environment=(DEB_BUILD_OPTIONS="noopt noddebs parallel=2" DEB_CFLAGS_STRIP=-g DEB_CXXFLAGS_STRIP=-g)
started=$(date +%s)
(cd "$work/src" && env "${build_environment[@]}" dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log"; fail "dpkg-buildpackage"; }
echo "dpkg-buildpackage (${build_environment[*]}): $(($(date +%s) - started)) s"
packages=(ovra-cast-kit strell)
[ "$release" = 1 ] && packages=(ovra-cast-kit ovra-cast-kit-dbgsym strell strell-dbgsym)
debs=$(cd "$work" && ls ./*.deb | sort | tr '\n' ' ')
[ "$debs" = "$(printf './%s_1.0.0_amd64.deb\n' "${packages[@]}" | sort | tr '\n' ' ')" ] || fail "packages built: $debs"

lintian --fail-on error,warning --info "$work"/*.changes >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian"; }
cat "$work/lintian.log"

# Every ELF file is stripped (its debug information is in the -dbgsym package), position-independent and bound
# at load time with a read-only relocation table.
for package in strell ovra-cast-kit; do
  mkdir -p "$work/files/$package"
  dpkg-deb -x "$work/${package}_1.0.0_amd64.deb" "$work/files/$package"
done
elves=0
while read -r file; do
  readelf -h "$file" >/dev/null 2>&1 || continue
  elves=$((elves + 1))
  headers=$(readelf -W -S -l -d "$file")
  grep -qF '.debug_info' <<<"$headers" && fail "$file is not stripped"
  grep -qF '.gnu_debuglink' <<<"$headers" || fail "$file has no link to its debug information"
  grep -qF 'GNU_RELRO' <<<"$headers" || fail "$file lacks RELRO"
  grep -qE 'FLAGS.*\bNOW\b' <<<"$headers" || fail "$file is not bound now"
  grep -qE 'Type: +DYN' <<<"$(readelf -h "$file")" || fail "$file is not position-independent"
done < <(find "$work/files" -type f)
# strell, strell-gateway, ovra-send, ovra-receive, the addon and the seven casting libraries.
[ "$elves" = 12 ] || fail "$elves ELF files in the packages, want 12"
# Optimised, the programs call the checked (fortified) forms of the C library's functions.
if [ "$release" = 1 ]; then
  for program in strell strell-gateway ovra-send ovra-receive; do
    symbols=$(readelf -W --dyn-syms "$(find "$work/files" -path "*/usr/bin/$program")")
    grep -qE '__[a-z_]+_chk' <<<"$symbols" || fail "$program is not fortified"
  done
fi

# The units' maintainer scripts: reloaded on install and removal, stopped before removal.
for script in postinst postrm prerm; do
  dpkg-deb --info "$work/strell_1.0.0_amd64.deb" "$script" >"$work/strell.$script" || fail "strell has no $script"
done
grep -q 'daemon-reload' "$work/strell.postinst" || fail "postinst does not reload systemd"
grep -q 'daemon-reload' "$work/strell.postrm" || fail "postrm does not reload systemd"
grep -q "deb-systemd-invoke stop .*strell-gateway.service" "$work/strell.prerm" || fail "prerm does not stop the gateway"

unshare --mount --net --fork bash "$here/package_in_system.sh" "$work" "$here/package_installed.sh"
echo "packages built, checked, installed, run and purged"
