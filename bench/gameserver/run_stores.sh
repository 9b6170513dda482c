#!/usr/bin/env bash
# Durable purchases from 200 agents on each store, in one run: SQLite with one server
# process, then PostgreSQL (a private server from scripts/pg-sandbox) with 1, 2 and 4
# processes sharing one port (SO_REUSEPORT), so one load generator (fleet_load buy) measures
# them together, each agent calling from an address of its own as terminals do. Every
# answer comes after the commit of its ticket (SQLite synchronous=FULL; PostgreSQL with
# fsync and synchronous_commit on). Prints one row per setup: purchases answered per
# second, p50 and p99, errors, and the ledger check afterwards. Beside them, the floor:
# `pgbench -N` (three statements and a durable commit per transaction, CONNECTIONS clients)
# on the same private PostgreSQL, and each PostgreSQL row's ratio to it. Loopback only.
# usage: bench/gameserver/run_stores.sh [BUILD_DIR] ; env DURATION (s, 10), CONNECTIONS (64),
# THREADS (4), AGENTS (200), PROCESSES ("1 2 4"), FRONT_THREADS (each server's --front-threads;
# unset: its default), SESSIONS (each PostgreSQL server's --store-sessions; unset: its default)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
server=$build/gameserver/gameserver
duration=${DURATION:-10}
connections=${CONNECTIONS:-64}
threads=${THREADS:-4}
agents=${AGENTS:-200}
processes=${PROCESSES:-1 2 4}
front_threads=${FRONT_THREADS:-}
sessions=${SESSIONS:-}


[ -x "$server" ] || { echo "missing $server: build first" >&2; exit 1; }
load=$build/bench/gameserver/fleet_load
[ -x "$load" ] || { echo "missing $load: build first" >&2; exit 1; }

work=$(mktemp -d)
# The private PostgreSQL gets a folder of its own: when run as root its server runs as
# another user, who must reach the folder (mktemp's are closed to others).
pgdir=$(mktemp -d)
pids=()
stop_servers() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
cleanup() {
  stop_servers
  "$src/scripts/pg-sandbox" stop "$pgdir" >/dev/null 2>&1 || true
  rm -rf "$work" "$pgdir"
}
trap cleanup EXIT

"$src/scripts/make-certs" "$work" >/dev/null
pgenv=$("$src/scripts/pg-sandbox" start "$pgdir")
eval "$pgenv"
export PGPASSFILE
pgbench=$(command -v pgbench || ls /usr/lib/postgresql/*/bin/pgbench 2>/dev/null | tail -1)
[ -x "$pgbench" ] || { echo "pgbench is not installed (postgresql, scripts/install-deps)" >&2; exit 1; }

port_of() {
  for _ in $(seq 200); do
    if [ -s "$1" ]; then sed -E 's/.*:([0-9]+)\/cp\/api\/$/\1/' "$1" | head -1; return; fi
    sleep 0.05
  done
  echo "no listening line in $1" >&2; exit 1
}

# setup NAME DB PROCESSES: agents, servers, then the purchases; one result row.
setup() {
  local name=$1 db=$2 count=$3
  case $db in postgresql://*) "$server" admin --db "$db" migrate >/dev/null ;; esac
  seq 0 $((agents - 1)) | xargs -P 8 -I{} "$server" admin --db "$db" add-agent "agent{}" 1000000000 \
    --password bench-pass >/dev/null
  local reuse=off
  [ "$count" -gt 1 ] && reuse=on
  local port=0
  local extra=()
  [ -n "$front_threads" ] && extra+=(--front-threads "$front_threads")
  case $db in postgresql://*) [ -n "$sessions" ] && extra+=(--store-sessions "$sessions") ;; esac
  for i in $(seq 1 "$count"); do
    "$server" serve --db "$db" --cert "$work/server.pem" --key "$work/server.key" --port "$port" \
      --reuse-port "$reuse" --interval 3600 "${extra[@]}" >"$work/$name.$i.out" 2>/dev/null &
    pids+=($!)
    port=$(port_of "$work/$name.$i.out")
  done
  # Each agent logs in from its own address (127.1.x.y) and buys from it: the server binds
  # an agent to its login's address, and a process with several store sessions hands each
  # address to one of them.
  echo "running: $name, purchases from $agents agents ($connections connections, ${duration}s)" >&2
  "$load" buy --port "$port" --ca "$work/ca.pem" --password bench-pass --agents "$agents" \
    --connections "$connections" --threads "$threads" --seconds "$duration" --interval 3600 \
    | grep '^result' >"$work/$name.result" || echo "result 0 0 0 0 0" >"$work/$name.result"
  stop_servers
  local check
  check=$("$server" admin --db "$db" check 2>&1 | tail -1 || true)
  read -r _ rate p50 p99 answered errors <"$work/$name.result"
  printf '%s|%s|%s|%s|%s|%s|%s\n' "$name" "$rate" "$p50" "$p99" "$answered" "$errors" "$check" >>"$work/rows"
}

# Run here, not in a subshell, so the trap stops whatever servers a failure leaves.
: >"$work/rows"
setup "sqlite, 1 process" "$work/bench.db" 1
for n in $processes; do
  db=$("$src/scripts/pg-sandbox" createdb "$pgdir" "bench$n")
  setup "postgresql, $n process$([ "$n" -gt 1 ] && echo es || true)" "$db" "$n"
done
# The floor on the same cluster: pgbench's simple-update transactions, as many clients as the
# generator has connections.
"$src/scripts/pg-sandbox" createdb "$pgdir" pgbench >/dev/null
pgb() { "$pgbench" -h 127.0.0.1 -p "$PGSANDBOX_PORT" -U games "$@"; }
echo "running: pgbench -N ($connections clients, ${duration}s)" >&2
pgb -i -q -s 16 pgbench >/dev/null 2>&1
tps=$(pgb -N -c "$connections" -j "$threads" -T "$duration" pgbench 2>/dev/null | sed -nE 's/^tps = ([0-9.]+).*/\1/p' | head -1)
tps=${tps:-0}
echo
printf '%-28s %10s %9s %9s %10s %7s  %-12s %s\n' "durable purchases" "per s" "p50 ms" "p99 ms" "answered" "errors" "afterwards" "ratio to pgbench -N"
while IFS='|' read -r name rate p50 p99 answered errors check; do
  r="-"
  case $name in
    postgresql*) r=$(awk -v a="$rate" -v b="$tps" 'BEGIN { printf "%.2fx", (b > 0 ? a / b : 0) }') ;;
  esac
  printf '%-28s %10s %9s %9s %10s %7s  %-12s %s\n' "$name" "$rate" "$p50" "$p99" "$answered" "$errors" "$check" "$r"
done <"$work/rows"
printf '%-28s %10.0f  (%s clients, the floor)\n' "pgbench -N, transactions" "$tps" "$connections"
printf '\nmachine: %s cores, load average %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
