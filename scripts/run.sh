#!/usr/bin/env bash
# Installs what is missing, builds, and starts a local strell-gateway and a strell connected to it
# with a freshly generated token. Ctrl+C stops both. If either does not come up listening, prints
# what both said and exits 1.
# STRELL_PREBUILT=BUILD_DIR skips installing and building and runs the programs of that build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${STRELL_PREBUILT:-}" ]; then
  bin=$STRELL_PREBUILT
else
  bash scripts/setup.sh
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTRELL_BUILD_CASTING=OFF >/dev/null
  cmake --build build-release -j "$(nproc)" --target strell strell-gateway
  bin=build-release
fi

gateway_addr=${STRELL_GATEWAY_ADDR:-127.0.0.1:31251}
proxy_addr=${STRELL_PROXY_ADDR:-127.0.0.1:32101}
control_addr=${STRELL_CONTROL_ADDR:-127.0.0.1:32102}
token=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
logs=$(mktemp -d)
gateway_pid='' client_pid='' follow_pid=''
trap 'kill $client_pid $gateway_pid $follow_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$logs"' EXIT
trap 'exit 130' INT TERM

# The token travels in the environment, never on a command line that other users can read.
strell_gateway_tokens="$token" "$bin/app/strell-gateway/strell-gateway" --listen "$gateway_addr" \
  >"$logs/strell-gateway" 2>&1 &
gateway_pid=$!
strell_auth_token="$token" strell_auth_openid="${USER:-$(id -un)}" \
  "$bin/app/strell/strell" -r "$gateway_addr" -l "$proxy_addr" --ctl-addr "$control_addr" >"$logs/strell" 2>&1 &
client_pid=$!

listening() {  # listening PID HOST:PORT: that process, not another, listens there (no probe session)
  ss -Htlnp "sport = :${2##*:}" | grep -q "pid=$1,"
}

# Up to 5 s for all three listeners; a program that has ended will not come up.
up=false
for _ in $(seq 50); do
  if listening "$gateway_pid" "$gateway_addr" && listening "$client_pid" "$proxy_addr" &&
    listening "$client_pid" "$control_addr"; then
    up=true
    break
  fi
  kill -0 "$gateway_pid" 2>/dev/null && kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.1
done
if ! $up; then
  echo "strell did not start: strell-gateway must listen on $gateway_addr, strell on $proxy_addr and $control_addr." >&2
  for name in strell-gateway strell; do
    echo "--- $name said:" >&2
    cat "$logs/$name" >&2
  done
  exit 1
fi

tail -q -n +1 -f "$logs/strell-gateway" "$logs/strell" >&2 &
follow_pid=$!
cat <<EOT

strell is running: a SOCKS5 proxy on $proxy_addr, tunnelled to strell-gateway on $gateway_addr.
Try it:
  curl --socks5-hostname $proxy_addr http://example.com/
  curl "http://$control_addr/signal?action=status"
Press Ctrl+C to stop both.

EOT
wait -n "$gateway_pid" "$client_pid" || true
