#!/bin/sh
# systemd-analyze verify over every unit the access client's install puts in place, system units as the system
# manager sees them and user units as a user manager does. verify checks that ExecStart's program exists and that
# the Documentation= pages open: the units are checked as installed into a root of the test's own, with the program
# paths pointed into it and man looking there. verify ends with status 0 after warnings, so any output fails.
# Then each unit's exposure as systemd-analyze security rates it, against the most it may have.
# Argument: the build tree.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
cmake --install "$build" --component access --prefix "$root/usr" >/dev/null
mkdir -p "$work/system" "$work/user" "$work/runtime"
chmod 700 "$work/runtime"
for unit in system/strell-gateway.service system/strell-global@.service user/strell.service; do
  [ -f "$root/usr/lib/systemd/$unit" ] || { echo "$unit missing from the install"; exit 1; }
done
for kind in system user; do
  for unit in "$root/usr/lib/systemd/$kind"/*; do
    sed "s|/usr/bin/|$root/usr/bin/|g" "$unit" >"$work/$kind/$(basename "$unit")"
  done
done
status=0
verify() {  # verify KIND UNIT
  manager=""
  [ "$1" = user ] && manager=--user
  if ! output=$(cd "$work/$1" && XDG_RUNTIME_DIR="$work/runtime" MANPATH="$root/usr/share/man" \
                systemd-analyze $manager verify "./$2" 2>&1) || [ -n "$output" ]; then
    echo "$1 unit $2:"; echo "$output"; status=1
  fi
}
for kind in system user; do
  for unit in "$work/$kind"/*; do verify "$kind" "$(basename "$unit")"; done
done

exposure() {  # exposure KIND UNIT MAX
  manager=""
  [ "$1" = user ] && manager=--user
  output=$(cd "$work/$1" && XDG_RUNTIME_DIR="$work/runtime" systemd-analyze $manager security --offline=true \
           --no-pager "./$2" 2>&1) || true
  level=$(echo "$output" | sed -n 's/^.*Overall exposure level for [^:]*: \([0-9.]*\).*$/\1/p')
  if [ -z "$level" ] || ! awk -v level="$level" -v max="$3" 'BEGIN { exit !(level <= max) }'; then
    echo "$1 unit $2: exposure ${level:-unknown}, at most $3 allowed:"; echo "$output" | grep -v '✓'; status=1
  fi
}
# KIND UNIT MAX: global mode keeps CAP_NET_ADMIN, the TUN device and netlink; the gateway needs only the network.
while read -r kind unit max; do exposure "$kind" "$unit" "$max"; done <<'UNITS'
system strell-global@.service 3.5
system strell-gateway.service 2.0
user strell.service 5.0
UNITS
exit $status
