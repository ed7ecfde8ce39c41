#!/bin/bash
# Run by package_test.sh in mount and network namespaces of its own: lays a copy-on-write layer over this system's
# root, installs the packages into it with dpkg (against the system's real package database, so their dependencies
# must be met), runs package_installed.sh there, purges them and checks that the layer holds nothing of theirs.
# Arguments: the test's folder (the packages in it) and the script to run in the installed system.
set -euo pipefail
work=$1
installed_checks=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

ip link set lo up
mount --make-rprivate /
mkdir "$work/upper" "$work/overlay" "$work/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/overlay" "$work/root"
mount -t proc proc "$work/root/proc"
mount --rbind /dev "$work/root/dev"
for folder in tmp run; do mount -t tmpfs tmpfs "$work/root/$folder"; done
mkdir "$work/root/tmp/packages"
cp "$work"/strell_*.deb "$work"/ovra-cast-kit_*.deb "$installed_checks" "$work/root/tmp/packages/"
in_system() { chroot "$work/root" "$@"; }

# What the layer holds before: the mount points made for the test, no file.
before=$(cd "$work/upper" && find . ! -type d | sort)
in_system dpkg --install /tmp/packages/strell_1.0.0_amd64.deb /tmp/packages/ovra-cast-kit_1.0.0_amd64.deb \
  >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --install"; }
in_system bash "/tmp/packages/$(basename "$installed_checks")"
in_system dpkg --purge strell ovra-cast-kit >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }

# Purged, nothing of the packages is left: only dpkg's own records and logs changed, and man-db's index, which its
# trigger built for the new pages.
for package in strell ovra-cast-kit; do
  if in_system dpkg --status "$package" >/dev/null 2>&1; then fail "$package still known to dpkg"; fi
done
left=$(cd "$work/upper" && find . ! -type d | sort | comm -13 <(echo "$before") - |
       grep -vE '^\./var/(lib/dpkg|log|cache/man)/' || true)
# A folder the packages made and left empty is in the layer but not in the system below it.
while read -r folder; do
  [ -e "/$folder" ] || left="$left $folder"
done < <(cd "$work/upper" && find . -mindepth 1 -type d)
[ -z "$left" ] || fail "left after purging: $left"
