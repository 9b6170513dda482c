#!/usr/bin/env bash
# Gameserver benchmark with wrk over TLS and keep-alive, on loopback only. Prints each
# figure beside its floor and its goal:
#   1. getbalance from many connections, beside a hello-world QHttpServer route (the floor);
#   2. purchases from many agents at once, every answer after the durable commit of its
#      ticket: as many as the server takes, then offered at a steady RATE (2000/s) for
#      their latency at that load; the ledger is checked afterwards;
#   3. results requests while logins arrive (every login a full password hash), beside
#      results requests alone;
#   4. what counting for /metrics costs: getbalance and purchases against a second server
#      on the same database with its health and metrics listener on and scraped every
#      second, in turns with the same runs against the first (counting off), and the
#      nanoseconds one answer's counting takes (bench_metrics) beside counting off, and
#      (unless SKIP_CALLGRIND=1) the instructions per request with counting on and off
#      (counting_cost.sh: callgrind's counts do not move with the machine's load).
# usage: bench/gameserver/run_bench.sh [BUILD_DIR] ; env DURATION (s), CONNECTIONS, THREADS,
# AGENTS, RATE, LOGIN_CONNECTIONS, ROUNDS (turns of counting on and off, 3), SKIP_CALLGRIND
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
server=$build/gameserver/gameserver
hello=$build/bench/gameserver/bench_hello_server
counting=$build/bench/gameserver/bench_metrics
duration=${DURATION:-10}
connections=${CONNECTIONS:-64}
threads=${THREADS:-4}
agents=${AGENTS:-200}
login_connections=${LOGIN_CONNECTIONS:-40}
rate=${RATE:-2000}
export AGENTS=$agents INTERVAL=3600 BENCH_DIR=$here RATE=$rate THREADS=$threads

for f in "$server" "$hello" "$counting"; do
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

"$src/scripts/make-certs" "$work" >/dev/null

# Waits for the first line of a process's stdout file and prints its port.
port_of() {
  for _ in $(seq 100); do
    if [ -s "$1" ]; then sed -E 's/.*[: ]([0-9]+)(\/cp\/api\/)?$/\1/' "$1" | head -1; return; fi
    sleep 0.1
  done
  echo "no listening line in $1" >&2; exit 1
}

seq 0 $((agents - 1)) | xargs -P 8 -I{} "$server" admin --db "$work/bench.db" add-agent "agent{}" 1000000000 \
  --password bench-pass >/dev/null

"$server" serve --db "$work/bench.db" --cert "$work/server.pem" --key "$work/server.key" --port 0 \
  --interval 3600 >"$work/server.out" 2>/dev/null &
pids+=($!)
"$hello" "$work/server.pem" "$work/server.key" >"$work/hello.out" 2>/dev/null &
pids+=($!)
# The same server with its health and metrics listener on, scraped every second.
"$server" serve --db "$work/bench.db" --cert "$work/server.pem" --key "$work/server.key" --port 0 \
  --interval 3600 --metrics-port 0 >"$work/counted.out" 2>/dev/null &
pids+=($!)
sport=$(port_of "$work/server.out")
hport=$(port_of "$work/hello.out")
cport=$(port_of "$work/counted.out")
mport=$(sed -n 's#.*http://127.0.0.1:\([0-9]*\)/.*#\1#p' "$work/counted.out")
base="https://127.0.0.1:$sport/cp/api"
counted="https://127.0.0.1:$cport/cp/api"
while true; do curl -s -o /dev/null "http://127.0.0.1:$mport/metrics"; sleep 1; done &
pids+=($!)

# Calls after login are answered from the address of the agent's login: log every agent in.
seq 0 $((agents - 1)) | xargs -P 8 -I{} curl -s -o /dev/null --cacert "$work/ca.pem" \
  "$base/login.php?method=login&uname=agent{}&pass=bench-pass&deviceid=bench&devicetype=bench"

# run NAME CONNECTIONS SECONDS URL [LUA]: wrk's result line, saved as $work/NAME
run() {
  local script=${5:-$here/report.lua}
  wrk -t"$threads" -c"$2" -d"${3}s" -s "$script" "$4" | grep '^result' >"$work/$1" || echo "result 0 0 0 0 0" >"$work/$1"
}
field() { awk -v f="$2" '{print $f}' "$work/$1"; }

echo "running: getbalance beside the hello-world floor ($connections connections, ${duration}s each)" >&2
run hello "$connections" "$duration" "https://127.0.0.1:$hport/hello"
run balance "$connections" "$duration" "$base/12cardapi.php?method=getbalance&uname=agent1"
echo "running: purchases from $agents agents ($connections connections, ${duration}s)" >&2
run buy "$connections" "$duration" "https://127.0.0.1:$sport" "$here/buy.lua"
echo "running: purchases offered at $rate/s ($connections connections, ${duration}s)" >&2
run paced "$connections" "$duration" "https://127.0.0.1:$sport" "$here/buy_paced.lua"
echo "running: results alone, then beside $login_connections connections of logins" >&2
results="$base/12cardapi.php?method=getresult"
run alone 4 "$duration" "$results"
# The logins run a second longer on each side, so every results request meets them.
wrk -t2 -c"$login_connections" -d"$((duration + 2))s" -s "$here/login.lua" "https://127.0.0.1:$sport" \
  | grep '^result' >"$work/logins" &
flood=$!
sleep 1
run during 4 "$duration" "$results"
wait "$flood" || true

# Counting on against off, in turns (ROUNDS of each), so the machine's own ups and downs
# fall on both sides; the median of each side is shown.
rounds=${ROUNDS:-3}
echo "running: getbalance and purchases with counting on and off, $rounds turns each" >&2
for i in $(seq "$rounds"); do
  run "b_off_$i" "$connections" "$duration" "$base/12cardapi.php?method=getbalance&uname=agent1"
  run "b_on_$i" "$connections" "$duration" "$counted/12cardapi.php?method=getbalance&uname=agent1"
done
for i in $(seq "$rounds"); do
  run "p_off_$i" "$connections" "$duration" "https://127.0.0.1:$sport" "$here/buy.lua"
  run "p_on_$i" "$connections" "$duration" "https://127.0.0.1:$cport" "$here/buy.lua"
done
median() { for i in $(seq "$rounds"); do field "$1_$i" 2; done | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
"$counting" >"$work/counting"
if [ "${SKIP_CALLGRIND:-0}" != 1 ] && command -v valgrind >/dev/null; then
  echo "running: instructions per request with counting on and off, under callgrind" >&2
  "$here/counting_cost.sh" "$build" >"$work/cost" 2>/dev/null || : >"$work/cost"
fi
check=$("$server" admin --db "$work/bench.db" check 2>&1 || true)
stored=$(sqlite3 "$work/bench.db" "SELECT COUNT(*) FROM tickets")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v c="$1" 'BEGIN { print (c ? "met" : "NOT MET") }'; }

balance_ratio=$(ratio "$(field balance 2)" "$(field hello 2)")
buy_rate=$(field buy 2)
paced_p99=$(field paced 4)
delay=$(awk -v d="$(field during 4)" -v a="$(field alone 4)" 'BEGIN { printf "%.2f", d - a }')
met() { verdict "$(awk -v x="$1" "BEGIN { print (x $2) }")"; }

row() { printf '%-48s %12s %22s %8s %12s  %s\n' "$@"; }
echo
row figure measured floor ratio goal verdict
row "getbalance, requests/s ($connections conn.)" "$(field balance 2)" "hello route $(field hello 2)" "${balance_ratio}x" ">= 0.90x" \
  "$(met "$balance_ratio" ">= 0.9")"
row "getbalance p99 ms" "$(field balance 4)" "hello route $(field hello 4)" "$(ratio "$(field balance 4)" "$(field hello 4)")x" "-" "-"
row "buyticket durable, $agents agents, most per s" "$buy_rate" "-" "-" ">= 2000/s" "$(met "$buy_rate" ">= 2000")"
row "buyticket p99 ms at that most" "$(field buy 4)" "-" "-" "-" "-"
row "buyticket p99 ms offered $rate/s (got $(field paced 2)/s)" "$paced_p99" "-" "-" "<= 20 ms" "$(met "$paced_p99" "<= 20")"
row "buyticket p50 ms offered $rate/s" "$(field paced 3)" "-" "-" "-" "-"
# A results request wrk gave up on (2 s) counts as a delay past the goal.
during_verdict=$(met "$delay" "<= 50")
if [ "$(field during 5)" = 0 ]; then
  during_verdict="NOT MET (none answered)"
elif [ "$(field during 6)" != 0 ]; then
  during_verdict="NOT MET ($(field during 6) not answered within 2 s)"
fi
row "getresult p99 ms during logins" "$(field during 4)" "alone $(field alone 4)" "+${delay}" "<= +50 ms" "$during_verdict"
row "logins answered per s meanwhile" "$(field logins 2)" "-" "-" "-" "-"
b_on=$(median b_on); b_off=$(median b_off); p_on=$(median p_on); p_off=$(median p_off)
counted_ratio=$(ratio "$b_on" "$b_off")
row "getbalance req/s, counting on, scraped 1/s" "$b_on" "counting off $b_off" "${counted_ratio}x" ">= 0.95x" \
  "$(met "$counted_ratio" ">= 0.95")"
buy_counted_ratio=$(ratio "$p_on" "$p_off")
row "buyticket most per s, counting on" "$p_on" "counting off $p_off" "${buy_counted_ratio}x" ">= 0.95x" \
  "$(met "$buy_counted_ratio" ">= 0.95")"
c1=$(awk '$2 == 1 {print $3}' "$work/counting"); f1=$(awk '$2 == 1 {print $4}' "$work/counting")
c4=$(awk '$2 == 4 {print $3}' "$work/counting"); f4=$(awk '$2 == 4 {print $4}' "$work/counting")
row "counting one answer, ns, 1 thread" "$c1" "counting off $f1" "-" "-" "-"
row "counting one answer, ns, 4 threads at once" "$c4" "counting off $f4" "-" "-" "-"
if [ -s "$work/cost" ]; then
  while read -r _ kind off on call; do
    r=$(ratio "$on" "$off")
    case $kind in
      fresh) what="getbalance, a TLS connection each" ;;
      *) what="$kind, kept alive" ;;
    esac
    row "instructions per $what, counting on" "$on" "off $off" "${r}x" "<= 1.01x" "$(met "$r" "<= 1.01")"
    [ "$call" = - ] || row "  of them in the counting call" "$call" "-" "-" "-" "-"
  done <"$work/cost"
fi
turn_errors=$(for i in $(seq "$rounds"); do for t in b_off b_on p_off p_on; do field "${t}_$i" 6; done; done | awk '{ s += $1 } END { print s + 0 }')
printf '\nerrors: hello %s, getbalance %s, buyticket %s and %s, results %s and %s, logins %s, the turns of counting %s (wrk gives up on an answer after 2 s)\n' \
  "$(field hello 6)" "$(field balance 6)" "$(field buy 6)" "$(field paced 6)" \
  "$(field alone 6)" "$(field during 6)" "$(field logins 6)" "$turn_errors"
printf 'purchases answered %s, tickets stored %s (those in flight when wrk stopped are stored, not counted); %s\n' \
  "$(($(field buy 5) + $(field paced 5) + $(for i in $(seq "$rounds"); do field "p_off_$i" 5; field "p_on_$i" 5; done | awk '{ s += $1 } END { print s + 0 }')))" "$stored" "$check"
printf 'machine: %s cores, load average %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
