#!/usr/bin/env bash
# What 200 idle 16-card screens' balance refresh costs the other agents: getbalance from wrk
# (TLS keep-alive, loopback) with no agent polling, then with AGENTS agents each asking for
# their balance every PAUSE seconds over a fresh TLS connection per request (the paced
# refresh). PAUSE=0 has them ask again at once on every answer, but the Python pollers then
# top out near 300 requests/s, far below what terminals without a pause would send.
# usage: bench/gameserver/balance_polling.sh [BUILD_DIR] ; env DURATION (s), CONNECTIONS,
#        THREADS, AGENTS (200), PAUSE (2)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
server=$build/gameserver/gameserver
duration=${DURATION:-10}
connections=${CONNECTIONS:-64}
threads=${THREADS:-4}
agents=${AGENTS:-200}
pause=${PAUSE:-2}

[ -x "$server" ] || { echo "missing $server: build first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$src/scripts/make-certs" "$work"
# One agent for wrk, the others for the pollers (password hashing makes this the slow part).
"$server" admin --db "$work/bench.db" add-agent agent0 1000000 --password "bench-pass" >/dev/null
seq 1 "$agents" | xargs -P 4 -I{} "$server" admin --db "$work/bench.db" add-agent "agent{}" 1000000 \
  --password "bench-pass" >/dev/null

"$server" serve --db "$work/bench.db" --cert "$work/server.pem" --key "$work/server.key" --port 0 \
  --interval 3600 >"$work/server.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/server.out" ] && break; sleep 0.1; done
port=$(sed -E 's/.*[: ]([0-9]+)(\/cp\/api\/)?$/\1/' "$work/server.out" | head -1)
url="https://127.0.0.1:$port/cp/api/16cardapi.php?method=getbalance&uname=agent$agents"
# An agent is answered only from the address it last logged in from: every agent logs in
# before anything is measured (each login is a password hash).
seq 0 "$agents" | xargs -P 8 -I{} curl -s -o /dev/null --cacert "$work/ca.pem" \
  "https://127.0.0.1:$port/cp/api/login.php?method=login&uname=agent{}&pass=bench-pass&deviceid=bench{}&devicetype=Phone"

measure() {
  wrk -t"$threads" -c"$connections" -d"${duration}s" --latency "$url" | grep -E 'Requests/sec|99%|50%'
}

echo "== getbalance, nobody polling: $connections connections, ${duration}s"
measure
for p in "$pause"; do
  echo "== getbalance, $agents agents polling with a ${p}s pause"
  python3 "$here/poll_agents.py" "$port" "$work/ca.pem" "$agents" "$p" $((duration + 4)) >"$work/poll.out" &
  poller=$!
  sleep 2
  measure
  wait "$poller"
  cat "$work/poll.out"
done
