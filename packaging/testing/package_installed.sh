#!/bin/bash
# Run by package_in_system.sh inside the system the packages were installed into (its own network namespace, so
# fixed loopback ports are free): the installed programs, manual pages, units and SDK work where they were put.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$scratch"' EXIT

for page in strell strell-gateway ovra-send ovra-receive; do
  man -w "$page" >/dev/null 2>&1 || fail "no manual page $page(1)"
done
for unit in /lib/systemd/system/strell-gateway.service /lib/systemd/system/strell-global@.service \
            /usr/lib/systemd/user/strell.service; do
  [ -f "$unit" ] || fail "$unit missing"
done

# A transfer through the installed strell and strell-gateway to a web server, all on loopback.
listening() { for _ in $(seq 100); do [ -n "$(ss -Htln "sport = :$1")" ] && return; sleep 0.1; done; return 1; }
head -c 300000 /dev/urandom >"$scratch/payload"
(cd "$scratch" && exec python3 -m http.server --bind 127.0.0.1 31280 >/dev/null 2>&1) &
pids+=($!)
echo token-of-the-package-test >"$scratch/tokens"
strell-gateway --listen 127.0.0.1:31251 --tokens-file "$scratch/tokens" 2>"$scratch/gateway.log" &
pids+=($!)
strell_auth_token=token-of-the-package-test strell_auth_openid=package-test strell_remote_addr=127.0.0.1:31251 \
  strell_local_addr=127.0.0.1:32101 strell_ctl_addr=127.0.0.1:32102 strell 2>"$scratch/strell.log" &
pids+=($!)
for port in 31280 31251 32101; do
  listening "$port" || { cat "$scratch"/*.log; fail "nothing listens on $port"; }
done
curl -sS --max-time 20 --socks5-hostname 127.0.0.1:32101 -o "$scratch/received" http://127.0.0.1:31280/payload ||
  { cat "$scratch"/*.log; fail "no transfer through strell"; }
cmp -s "$scratch/payload" "$scratch/received" || fail "the transfer through strell arrived changed"

# The SDK: a C program built with pkg-config alone loads it from the kit's private folder; ovra-send finds it
# and the log template installed under /usr/share.
cat >"$scratch/sdk.c" <<'EOF'
#include <stdio.h>
#include <ovra_sender.h>
int main(void) {
  printf("%s %d\n", OVRA_SENDER_VERSION_STRING, OvraSwitchTransMode(0, 0));
  return 0;
}
EOF
# shellcheck disable=SC2046 # pkg-config's answer is a list of words
cc -o "$scratch/sdk" "$scratch/sdk.c" $(pkg-config --cflags --libs ovra-sender) || fail "cannot build against the SDK"
output=$("$scratch/sdk") || fail "the SDK program does not run: $output"
[ "$output" = "$(pkg-config --modversion ovra-sender) -1" ] || fail "the SDK program printed: $output"
XDG_CONFIG_HOME="$scratch/config" ovra-send discover --seconds 1 >/dev/null 2>"$scratch/ovra-send.log" || true
[ -f "$scratch/config/NexoClient/log.properties" ] || { cat "$scratch/ovra-send.log"; fail "ovra-send: no log template"; }

# The addon loads as a Node package from its folder.
addon=$(echo /usr/lib/*/ovra-cast-kit/node)
node -e "require('$addon')" || fail "node cannot load the addon from $addon"
