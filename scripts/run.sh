#!/usr/bin/env bash
# Installs what is missing, builds, and starts a local strell-gateway and a strell connected to it
# with a freshly generated token. Ctrl+C stops both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTRELL_BUILD_CASTING=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target strell strell-gateway

gateway_addr=${STRELL_GATEWAY_ADDR:-127.0.0.1:31251}
proxy_addr=${STRELL_PROXY_ADDR:-127.0.0.1:32101}
control_addr=${STRELL_CONTROL_ADDR:-127.0.0.1:32102}
token=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')

# The token travels in the environment, never on a command line that other users can read.
strell_gateway_tokens="$token" build-release/app/strell-gateway/strell-gateway --listen "$gateway_addr" &
gateway_pid=$!
strell_auth_token="$token" strell_auth_openid="${USER:-$(id -un)}" \
  build-release/app/strell/strell -r "$gateway_addr" -l "$proxy_addr" --ctl-addr "$control_addr" &
client_pid=$!
trap 'kill $client_pid $gateway_pid 2>/dev/null; wait 2>/dev/null' EXIT INT TERM

sleep 0.5
cat <<EOT

strell is running: a SOCKS5 proxy on $proxy_addr, tunnelled to strell-gateway on $gateway_addr.
Try it:
  curl --socks5-hostname $proxy_addr http://example.com/
  curl "http://$control_addr/signal?action=status"
Press Ctrl+C to stop both.

EOT
wait
