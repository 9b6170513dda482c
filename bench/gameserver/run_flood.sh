#!/usr/bin/env bash
# Fresh clients during a flood of plain connects and closes (RATE a second from SOURCES
# loopback addresses, for FLOOD_SECONDS), in both ways of listening: ten version checks over a
# fresh TLS connection each (curl, at most 10 s each), from 3 s into the flood, and one 2 s
# after it ends; the server's CPU per flooding connection and its peak memory.
# usage: bench/gameserver/run_flood.sh [BUILD_DIR]
#   env: RATE (5000), SOURCES (280), FLOOD_SECONDS (12), BASELINE (another gameserver binary, e.g.
#        an older build, measured the same way)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
server=$build/gameserver/gameserver
flood=$build/bench/gameserver/bench_connect_flood
rate=${RATE:-5000}
sources=${SOURCES:-280}
seconds=${FLOOD_SECONDS:-12}
baseline=${BASELINE:-}
for f in "$server" "$flood" ${baseline:+"$baseline"}; do
  [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 1; }
done
command -v curl >/dev/null || { echo "curl is not installed (scripts/install-deps)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
"$src/scripts/make-certs" "$work" >/dev/null

check() { curl -s -o /dev/null -w '%{http_code} %{time_total}\n' --max-time 10 --cacert "$work/ca.pem" "$1" || true; }
row() { printf '%-12s %-10s %10s %9s %9s %12s %14s %12s\n' "$@"; }
row server listening answered "p50 s" "p90 s" "2 s after" "CPU/connect" "peak memory"
for who in gameserver ${baseline:+baseline}; do
  bin=$server
  [ "$who" = baseline ] && bin=$baseline
  for reuse in off on; do
    rm -f "$work"/g.db* "$work/out"
    "$bin" serve --db "$work/g.db" --cert "$work/server.pem" --key "$work/server.key" --port 0 --reuse-port "$reuse" \
      >"$work/out" 2>/dev/null &
    pid=$!
    pids+=("$pid")
    for _ in $(seq 150); do [ -s "$work/out" ] && break; sleep 0.1; done
    port=$(sed -E 's/.*:([0-9]+)\/cp\/api\/$/\1/' "$work/out")
    url="https://127.0.0.1:$port/cp/api/login.php?method=version"
    before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    "$flood" "$port" "$rate" "$sources" "$seconds" >"$work/flood" &
    fp=$!
    sleep 3
    : >"$work/checks"
    for _ in $(seq 10); do check "$url" >>"$work/checks"; done
    wait "$fp"
    after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep 2
    later=$(check "$url")
    answered=$(awk '$1 == 200' "$work/checks" | wc -l)
    quantiles=$(awk '$1 == 200 {print $2}' "$work/checks" | sort -n | awk '{a[NR] = $1}
      END { if (NR) printf "%.3f %.3f", a[int((NR + 1) / 2)], a[int(NR * 0.9 + 0.5)]; else print "- -" }')
    per=$(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" '{printf "%.0f us", (t / hz) * 1e6 / ($2 > 0 ? $2 : 1)}' "$work/flood")
    memory=$(awk '/VmHWM/ {printf "%.0f MB", $2 / 1024}' "/proc/$pid/status")
    row "$who" "$reuse" "$answered of 10" ${quantiles} "${later%% *}" "$per" "$memory"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  done
done
printf '\nflood: %s connects a second from %s addresses for %s s; machine: %s cores, load average %s\n' \
  "$rate" "$sources" "$seconds" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
