#!/usr/bin/env bash
# Gameserver benchmark with wrk over TLS and keep-alive, on loopback only:
#   1. getbalance from many connections, beside a hello-world QHttpServer route (the floor);
#   2. purchases from many agents at once, every one a durable commit.
# usage: bench/gameserver/run_bench.sh [BUILD_DIR] ; env DURATION (s), CONNECTIONS, THREADS, AGENTS
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
server=$build/gameserver/gameserver
hello=$build/bench/gameserver/bench_hello_server
duration=${DURATION:-10}
connections=${CONNECTIONS:-64}
threads=${THREADS:-4}
agents=${AGENTS:-50}
export AGENTS=$agents INTERVAL=3600

for f in "$server" "$hello"; do
  [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 1; }
done
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$src/scripts/make-certs" "$work"

# Waits for the first line of a process's stdout file and prints its port.
port_of() {
  for _ in $(seq 100); do
    if [ -s "$1" ]; then sed -E 's/.*[: ]([0-9]+)(\/cp\/api\/)?$/\1/' "$1" | head -1; return; fi
    sleep 0.1
  done
  echo "no listening line in $1" >&2; exit 1
}

for i in $(seq 0 $((agents - 1))); do
  "$server" admin --db "$work/bench.db" add-agent "agent$i" 1000000000 --password "bench-pass" >/dev/null
done

"$server" serve --db "$work/bench.db" --cert "$work/server.pem" --key "$work/server.key" --port 0 \
  --interval 3600 >"$work/server.out" 2>/dev/null &
pids+=($!)
"$hello" "$work/server.pem" "$work/server.key" >"$work/hello.out" 2>/dev/null &
pids+=($!)
sport=$(port_of "$work/server.out")
hport=$(port_of "$work/hello.out")

# Calls after login are answered from the address of the agent's login: log every agent in.
seq 0 $((agents - 1)) | xargs -P 8 -I{} curl -s -o /dev/null --cacert "$work/ca.pem" \
  "https://127.0.0.1:$sport/cp/api/login.php?method=login&uname=agent{}&pass=bench-pass&deviceid=bench&devicetype=bench"

echo "== hello-world QHttpServer route (floor): $connections connections, ${duration}s"
wrk -t"$threads" -c"$connections" -d"${duration}s" --latency "https://127.0.0.1:$hport/hello" | grep -E 'Requests/sec|Latency|99%|50%'
echo "== gameserver getbalance: $connections connections, ${duration}s"
wrk -t"$threads" -c"$connections" -d"${duration}s" --latency \
  "https://127.0.0.1:$sport/cp/api/12cardapi.php?method=getbalance&uname=agent1" | grep -E 'Requests/sec|Latency|99%|50%'
echo "== gameserver buyticket: $agents agents, $connections connections, ${duration}s, synchronous=FULL"
wrk -t"$threads" -c"$connections" -d"${duration}s" --latency -s "$here/buy.lua" \
  "https://127.0.0.1:$sport" | grep -E 'Requests/sec|Latency|99%|50%|purchases'
echo "== ledger after the run"
"$server" admin --db "$work/bench.db" check
sqlite3 "$work/bench.db" "SELECT 'tickets stored: ' || COUNT(*) FROM tickets"
