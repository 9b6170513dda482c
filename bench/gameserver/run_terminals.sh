#!/usr/bin/env bash
# The fleet benchmark: how many terminals one host's gameserver serves, measured the way
# terminals call it. The requests and their pace come from the real terminal: bench_requests
# trace records every request of the four draw screens over three draws, a sale and a
# history visit, against a real gameserver. fleet_load then replays that for thousands of
# simulated terminals, a quarter on each screen, each selling a ticket every SALE_EVERY
# seconds and opening its history every HISTORY_EVERY seconds, every request on a fresh TLS
# connection with the terminal's groups and suites, resuming the last session its server
# gave it, from an address of its own per agent on 127.0.0.0/8. Each step runs one draw
# interval (120 s, as the trace), from a draw moment, with more terminals, until p99 passes
# 100 ms or a request fails.
#
# For SQLite with one process and PostgreSQL (scripts/pg-sandbox, started and stopped here)
# with 1, 2 and 4 processes sharing one port, it prints one line per step and then
#   <store>: terminals served at p99 <= 100 ms: N (server CPU x ms per request)
# Beside them, the floor: a minimal TLS server (fleet_load serve: OpenSSL straight, one
# thread, the same key and group) taking fresh connections on one core, full and resumed,
# and each store's own handshake rate and CPU per connection, measured the same way and
# set beside the minimal server run with as many threads as that store's processes have
# TLS threads together (threads that share cores cost each connection more, so only equal
# counts compare); and `openssl speed` for the key and group. The last line is the best of all:
#   terminals served at p99 <= 100 ms: N
# Loopback only.
#
# Every terminal holds a few connections, so a fleet needs more open files than one process
# may have on many hosts (20,000 here): PARTS load generators then share the fleet, each
# with its part of every step, all from the same draw moment; a step's line adds up their
# requests and errors and gives the highest of their p99s (at least the fleet's own), and
# it passes when every part passed it.
#
# usage: bench/gameserver/run_terminals.sh [BUILD_DIR]
# env: STEPS ("100 200 500 1000 2000 5000 10000 15000 20000 25000 30000"), AGENTS (1000), THREADS (load
#   generator threads, 6), STORES ("sqlite pg1 pg2 pg4"), SALE_EVERY (120), HISTORY_EVERY
#   (600), FLOOD_SECONDS (5), SERVER (the gameserver binary to measure, BUILD_DIR's by default),
#   PARTS (load generators, 1), FRONT_THREADS (each server's --front-threads; serve's own by default),
#   SESSIONS (each PostgreSQL server's --store-sessions; serve's own by default)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
server=${SERVER:-$build/gameserver/gameserver}
load=$build/bench/gameserver/fleet_load
tracer=$build/bench/draw/bench_requests
steps=${STEPS:-100 200 500 1000 2000 5000 10000 15000 20000 25000 30000}
agents=${AGENTS:-1000}
threads=${THREADS:-6}
stores=${STORES:-sqlite pg1 pg2 pg4}
sale_every=${SALE_EVERY:-120}
history_every=${HISTORY_EVERY:-600}
flood_seconds=${FLOOD_SECONDS:-5}
parts=${PARTS:-1}
password=fleet-pass-1
for f in "$server" "$load" "$tracer"; do
  [ -x "$f" ] || { echo "missing $f: build first (./scripts/build)" >&2; exit 1; }
done

work=$(mktemp -d)
pgdir=$(mktemp -d)
pids=()
stop_servers() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
pg_started=0
cleanup() {
  stop_servers
  [ "$pg_started" = 1 ] && "$src/scripts/pg-sandbox" stop "$pgdir" >/dev/null 2>&1 || true
  rm -rf "$work" "$pgdir"
}
trap cleanup EXIT
# Every terminal at a draw moment holds a connection; the server takes them all.
ulimit -n 262144 2>/dev/null || ulimit -n "$(ulimit -Hn)"

"$src/scripts/make-certs" "$work" >/dev/null

port_of() {
  for _ in $(seq 400); do
    if [ -s "$1" ]; then sed -nE 's/.*:([0-9]+)\/cp\/api\/$/\1/p; s/^listening ([0-9]+)$/\1/p' "$1" | head -1; return; fi
    sleep 0.05
  done
  echo "no listening line in $1" >&2; exit 1
}

echo "recording the terminal's requests (bench_requests trace)" >&2
QT_LOGGING_RULES="*.info=false" QT_QPA_PLATFORM=offscreen "$tracer" trace 3 >"$work/trace" 2>"$work/trace.err" \
  || { echo "the trace failed: $(tail -3 "$work/trace.err")" >&2; exit 1; }
awk '$1 == "draws" {d[$2] = $3} $1 == "idle" {n[$2]++} END {for (s in n) printf "  %-7s %5.1f requests a minute, idle\n", s, n[s] / (d[s] * 2)}' "$work/trace" | sort
awk '$1 == "sale" || $1 == "history" {k[$1 " " $2]++} END {for (x in k) printf "  %-14s %d requests\n", x, k[x]}' "$work/trace" | sort

# The floor: a minimal TLS server on one core, as many fresh connections as it takes.
echo "running: the floor, a minimal TLS server on one core" >&2
"$load" serve --cert "$work/server.pem" --key "$work/server.key" --threads 1 >"$work/floor.out" 2>&1 &
floor_pid=$!
pids+=("$floor_pid")
fport=$(port_of "$work/floor.out")
"$load" flood --port "$fport" --ca "$work/ca.pem" --connections 64 --threads 4 --seconds "$flood_seconds" \
  --resume off --server-pids "$floor_pid" >"$work/floor.full"
"$load" flood --port "$fport" --ca "$work/ca.pem" --connections 64 --threads 4 --seconds "$flood_seconds" \
  --resume on --server-pids "$floor_pid" >"$work/floor.resumed"
stop_servers
cpu_of() { sed -nE 's/.*server CPU ([0-9.]+) ms\/request.*/\1/p' "$1"; }
rate_of() { sed -nE 's/.*\(([0-9]+)\/s\).*/\1/p' "$1" | head -1; }
floor_full=$(cpu_of "$work/floor.full"); floor_resumed=$(cpu_of "$work/floor.resumed")
echo
echo "floor, a minimal TLS server (OpenSSL, one thread, ECDSA P-256, X25519):"
echo "  full handshakes:    $(rate_of "$work/floor.full")/s on one core, $floor_full ms CPU each"
echo "  resumed handshakes: $(rate_of "$work/floor.resumed")/s on one core, $floor_resumed ms CPU each"
speed=$(openssl speed -seconds 1 ecdhx25519 ecdsap256 2>/dev/null | awk '/X25519/ {x = $NF} /ecdsa \(nistp256\)/ {s = $(NF-1)} END {printf "X25519 %s ops/s, ECDSA P-256 %s signs/s", x, s}')
echo "  openssl speed, one core: $speed"

# The minimal server with N threads, once per N: its CPU per full and resumed connection.
declare -A floor_full_at floor_resumed_at
floor_at() {
  local n=$1
  [ -n "${floor_full_at[$n]:-}" ] && return
  "$load" serve --cert "$work/server.pem" --key "$work/server.key" --threads "$n" >"$work/floor$n.out" 2>&1 &
  local p=$!
  pids+=("$p")
  local fp
  fp=$(port_of "$work/floor$n.out")
  "$load" flood --port "$fp" --ca "$work/ca.pem" --connections 64 --threads 4 --seconds "$flood_seconds" \
    --resume off --server-pids "$p" >"$work/floor$n.full"
  "$load" flood --port "$fp" --ca "$work/ca.pem" --connections 64 --threads 4 --seconds "$flood_seconds" \
    --resume on --server-pids "$p" >"$work/floor$n.resumed"
  kill "$p" 2>/dev/null || true
  wait "$p" 2>/dev/null || true
  floor_full_at[$n]=$(cpu_of "$work/floor$n.full")
  floor_resumed_at[$n]=$(cpu_of "$work/floor$n.resumed")
}
# The TLS threads of one gameserver process, as serve picks them: one less than the cores.
front_threads=${FRONT_THREADS:-$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))}

# fleet PORT PIDS OUT: the steps, by one load generator or by PARTS of them together.
fleet() {
  local port=$1 server_pids=$2 out=$3
  local args=(--port "$port" --ca "$work/ca.pem" --trace "$work/trace" --agents "$agents" --password "$password"
    --threads "$threads" --sale-every "$sale_every" --history-every "$history_every" --server-pids "$server_pids")
  if [ "$parts" -le 1 ]; then
    "$load" terminals "${args[@]}" --steps "$steps" 2>&1 | tee "$out" | sed -u 's/^/  /' || true
    return
  fi
  # The agents log in once, before the parts start; the first step's draw leaves the parts
  # time to start their terminals.
  local first part_steps="" p
  for n in $steps; do part_steps="$part_steps $((n / parts))"; done
  "$load" terminals "${args[@]}" --steps "$part_steps" --login only >"$out.login" 2>&1 \
    || { cat "$out.login" >&2; return 0; }
  first=$(( ($(date +%s) + 60 + 119) / 120 * 120 ))
  for p in $(seq 1 "$parts"); do
    "$load" terminals "${args[@]}" --steps "$part_steps" --first-draw "$first" --login off >"$out.$p" 2>&1 &
    pids+=($!)
  done
  wait "${pids[@]: -$parts}" 2>/dev/null || true
  local n=0 served=0 failed=0
  for total in $steps; do
    n=$((n + 1))
    local lines
    lines=$(for p in $(seq 1 "$parts"); do { grep -E '^terminals +[0-9]+:' "$out.$p" || true; } | sed -n "${n}p"; done)
    [ "$(printf '%s\n' "$lines" | grep -c .)" -eq "$parts" ] || break
    printf '%s\n' "$lines" | awk -v total="$total" -v parts="$parts" '
      { req += $3; if (match($0, /\( *[0-9]+\/s\)/)) { r = substr($0, RSTART + 1, RLENGTH - 4); rate += r + 0 } }
      { for (i = 1; i <= NF; i++) {
          if ($i == "p99" && $(i-1) == "ms,") { v = $(i+1) + 0; if (v > p99) p99 = v }
          if ($i == "p50") { v = $(i+1) + 0; if (v > p50) p50 = v }
          if ($i == "max") { v = $(i+1) + 0; if (v > mx) mx = v }
          if ($i == "errors") errors += $(i+1) + 0
          if ($i == "CPU") { c = $(i+1) + 0; if (!cpuSet) { cpu = c * $3; cpuSet = 1 } }
          if ($i == "generator") gen += $(i+1) + 0
        }
        if ($0 ~ /<- over/) over = 1 }
      END { f = "terminals %6d: %7d requests (%6.0f/s), p50 %7.1f ms, p99 %7.1f ms, max %7.1f ms, errors %d,"
            f = f " server CPU %.3f ms/request, generator %.2f cores, %d parts%s\n"
            printf f, total, req, rate, p50, p99, mx, errors, (req > 0 ? cpu / req : 0), gen, parts, (over ? "  <- over" : "") }'
    if printf '%s\n' "$lines" | grep -q -- '<- over'; then failed=1; break; fi
    served=$total
  done | tee "$out" | sed -u 's/^/  /'
  served=$({ grep -E '^terminals +[0-9]+:' "$out" | grep -v -- '<- over' || true; } | tail -1 | sed -nE 's/^terminals +([0-9]+):.*/\1/p')
  echo "terminals served at p99 <= 100 ms: ${served:-0}" | tee -a "$out" >/dev/null
  for p in $(seq 1 "$parts"); do
    { grep -hE 'slowest|p99 by part|connections:|could not' "$out.$p" || true; } | sed 's/^/  part '"$p"': /'
  done
}

listen_overflows() { nstat -az TcpExtListenOverflows 2>/dev/null | awk '$1 == "TcpExtListenOverflows" {print $2; f = 1} END {if (!f) print 0}'; }

pg_up() {
  [ "$pg_started" = 1 ] && return
  eval "$("$src/scripts/pg-sandbox" start "$pgdir")"
  export PGPASSFILE
  pg_started=1
}

# store NAME DB PROCESSES: agents, servers, logins, the handshake rate, then the steps.
summary=()
best=0
store() {
  local name=$1 db=$2 count=$3
  case $db in postgresql://*) "$server" admin --db "$db" migrate >/dev/null ;; esac
  seq 0 $((agents - 1)) | xargs -P 8 -I{} "$server" admin --db "$db" add-agent "agent{}" 1000000000 \
    --password "$password" >/dev/null
  local reuse=off
  [ "$count" -gt 1 ] && reuse=on
  local port=0 server_pids=""
  local extra=()
  case $db in postgres*) [ -n "${SESSIONS:-}" ] && extra+=(--store-sessions "$SESSIONS") ;; esac
  for i in $(seq 1 "$count"); do
    "$server" serve --db "$db" --cert "$work/server.pem" --key "$work/server.key" --port "$port" \
      --reuse-port "$reuse" --max-connections 60000 ${FRONT_THREADS:+--front-threads "$FRONT_THREADS"} \
      "${extra[@]}" \
      >"$work/$name.$i.out" 2>/dev/null &
    pids+=($!)
    server_pids="$server_pids $!"
    port=$(port_of "$work/$name.$i.out")
  done
  echo "running: $name, fresh connections, then the fleet steps ($steps)" >&2
  "$load" flood --port "$port" --ca "$work/ca.pem" --connections 64 --threads 4 --seconds "$flood_seconds" \
    --resume off --server-pids "$server_pids" >"$work/$name.full"
  "$load" flood --port "$port" --ca "$work/ca.pem" --connections 64 --threads 4 --seconds "$flood_seconds" \
    --resume on --server-pids "$server_pids" >"$work/$name.resumed"
  local tls_threads=$((count * front_threads))
  floor_at "$tls_threads"
  local same_full=${floor_full_at[$tls_threads]} same_resumed=${floor_resumed_at[$tls_threads]}
  echo
  echo "$name:"
  echo "  version check on fresh connections: $(rate_of "$work/$name.full")/s full, $(cpu_of "$work/$name.full") ms CPU each" \
    "($(awk -v a="$(cpu_of "$work/$name.full")" -v b="$same_full" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')x" \
    "the minimal server with the same $tls_threads threads, $same_full ms);" \
    "$(rate_of "$work/$name.resumed")/s resumed, $(cpu_of "$work/$name.resumed") ms CPU each" \
    "($(awk -v a="$(cpu_of "$work/$name.resumed")" -v b="$same_resumed" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')x, $same_resumed ms)"
  # Connections the kernel dropped because a listen queue was full (the whole host's count:
  # a client then waits a second or more to send its SYN again).
  local overflows_before overflows_after
  overflows_before=$(listen_overflows)
  fleet "$port" "$server_pids" "$work/$name.steps"
  overflows_after=$(listen_overflows)
  echo "  listen queue overflows during the steps (host-wide): $((overflows_after - overflows_before))"
  stop_servers
  local served cpu check
  served=$(sed -nE 's/^terminals served at p99 <= 100 ms: ([0-9]+)$/\1/p' "$work/$name.steps")
  served=${served:-0}
  # The server's CPU per request at the last step that passed.
  cpu=$({ grep -E '^terminals +[0-9]+:' "$work/$name.steps" | grep -v -- '<- over' || true; } | tail -1 \
    | sed -nE 's/.*server CPU ([0-9.]+) ms\/request.*/\1/p')
  check=$("$server" admin --db "$db" check 2>&1 | tail -1 || true)
  summary+=("$(printf '%-26s terminals served at p99 <= 100 ms: %s (server CPU %s ms per request; %s)' "$name:" "$served" "${cpu:--}" "$check")")
  [ "$served" -gt "$best" ] && best=$served
  return 0
}

for s in $stores; do
  case $s in
    sqlite) store "sqlite, 1 process" "$work/fleet.db" 1 ;;
    pg[0-9]*)
      n=${s#pg}
      pg_up
      store "postgresql, $n process$([ "$n" -gt 1 ] && echo es || true)" "$("$src/scripts/pg-sandbox" createdb "$pgdir" "fleet$n")" "$n"
      ;;
    *) echo "unknown store $s" >&2; exit 2 ;;
  esac
done

echo
printf '%s\n' "${summary[@]}"
printf '\nmachine: %s cores, load average %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
echo "terminals served at p99 <= 100 ms: $best"
