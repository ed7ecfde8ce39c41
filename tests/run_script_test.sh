#!/usr/bin/env bash
# scripts/run.sh against the programs of this build: it reports "running" only when both programs
# listen, and exits 1 with their errors when a port is taken.
# Usage: run_script_test.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp)
holder_pid='' run_pid=''
trap 'kill $run_pid $holder_pid 2>/dev/null; wait 2>/dev/null; rm -f "$out"' EXIT

free_port() {
  for _ in $(seq 100); do
    local p=$((20000 + RANDOM % 40000))
    [ -z "$(ss -Htan "sport = :$p")" ] && { echo "$p"; return; }
  done
  return 1
}
fail() {
  echo "FAIL: $1" >&2
  cat "$out" >&2
  exit 1
}
run() {  # run GATEWAY_PORT: starts run.sh in the background on fresh proxy and control ports
  STRELL_PREBUILT=$build STRELL_GATEWAY_ADDR=127.0.0.1:$1 STRELL_PROXY_ADDR=127.0.0.1:$(free_port) \
    STRELL_CONTROL_ADDR=127.0.0.1:$(free_port) bash "$root/scripts/run.sh" >"$out" 2>&1 &
  run_pid=$!
}

# A port taken by another program: exit 1 within the 5 s wait, with the gateway's error.
taken=$(free_port)
strell_gateway_tokens=holder "$build/app/strell-gateway/strell-gateway" --listen "127.0.0.1:$taken" 2>/dev/null &
holder_pid=$!
for _ in $(seq 50); do ss -Htln "sport = :$taken" | grep -q . && break; sleep 0.1; done
run "$taken"
status=0
wait "$run_pid" || status=$?
run_pid=''
[ "$status" = 1 ] || fail "taken port: exit status $status, want 1"
grep -q "listen tcp 127.0.0.1:$taken: bind: address already in use" "$out" || fail "taken port: no bind error shown"
grep -q "strell is running" "$out" && fail "taken port: claims to be running"

# Free ports: both come up and it says so.
run "$(free_port)"
for _ in $(seq 100); do grep -q "strell is running" "$out" && break; sleep 0.1; done
grep -q "strell is running" "$out" || fail "free ports: never said it was running"
kill -0 "$run_pid" || fail "free ports: ended"
echo PASS
