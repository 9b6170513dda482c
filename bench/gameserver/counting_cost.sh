#!/usr/bin/env bash
# What counting for /metrics costs one request, in instructions (valgrind's callgrind counts
# them the same whatever else the machine does): the server under callgrind answers N and
# then 3N requests, and the difference over 2N is one request's cost without its start-up.
# Once with counting off (no --metrics-port: the floor) and once on (scraped meanwhile is
# left out: a scrape is the ops thread's, once a second at most).
#   getbalance   over one kept-alive connection (the cheapest request: counting's worst ratio)
#   buyticket    the same, a durable purchase each
#   fresh        getbalance on a connection of its own each, as a terminal calls
# usage: bench/gameserver/counting_cost.sh [BUILD_DIR]; env N (kept-alive, 300), FRESH (40)
# prints lines "cost NAME OFF_INSTRUCTIONS ON_INSTRUCTIONS COUNTING_CALL_INSTRUCTIONS"
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
server=$build/gameserver/gameserver
n=${N:-300}
fresh=${FRESH:-40}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$src/scripts/make-certs" "$work" >/dev/null
"$server" admin --db "$work/b.db" add-agent agent1 1000000000 --password bench-pass >/dev/null

# instructions NAME EXTRA_ARGS COUNT: the whole process's instructions for COUNT requests
instructions() {
  local out=$work/cg.$1.$3.$RANDOM
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --callgrind-out-file="$out" "$server" serve --db "$work/b.db" --cert "$work/server.pem" \
    --key "$work/server.key" --port 0 --interval 3600 $2 >"$work/srv.out" 2>/dev/null &
  local pid=$!
  for _ in $(seq 600); do grep -q listening "$work/srv.out" 2>/dev/null && break; sleep 0.1; done
  local base
  base=https://127.0.0.1:$(sed -n 's#.*https://127.0.0.1:\([0-9]*\)/.*#\1#p' "$work/srv.out" | head -1)/cp/api
  curl -s -o /dev/null --cacert "$work/ca.pem" "$base/login.php?method=login&uname=agent1&pass=bench-pass&deviceid=b&devicetype=b"
  local gid=$(( ($(date +%s) / 3600 + 1) * 3600 ))
  local stakes="no1=1&no2=0&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0&no11=0&no12=0&total=1"
  local urls=() i
  case $1 in
    getbalance) for ((i = 0; i < $3; i++)); do urls+=("$base/12cardapi.php?method=getbalance&uname=agent1"); done ;;
    buyticket) for ((i = 0; i < $3; i++)); do urls+=("$base/numberapi.php?method=buyticket&player=agent1&gameid=$gid&$stakes"); done ;;
  esac
  if [ "$1" = fresh ]; then
    for ((i = 0; i < $3; i++)); do curl -s -o /dev/null --cacert "$work/ca.pem" "$base/12cardapi.php?method=getbalance&uname=agent1"; done
  else
    curl -s --cacert "$work/ca.pem" "${urls[@]}" >/dev/null
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  callgrind_annotate --inclusive=yes --tree=caller --auto=no --threshold=100 "$out" >"$out.txt" 2>/dev/null
  # The counting call itself: instructions inside Metrics::answered over the calls its
  # callers made ("<" lines just above it).
  awk '/ < / { if (match($0, /\([0-9,]+x\)/)) { c = substr($0, RSTART + 1, RLENGTH - 3); gsub(",", "", c); calls += c }; next }
       / \* .*Metrics\.cpp:Metrics::answered\(/ { t = $1; gsub(",", "", t); if (calls > 0) printf "%d\n", t / calls; exit }
       { calls = 0 }' "$out.txt" >"$work/answered.$1"
  awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1; exit}' "$out.txt"
}

per_request() { # NAME EXTRA COUNT
  local a b
  a=$(instructions "$1" "$2" "$3")
  b=$(instructions "$1" "$2" $(($3 * 3)))
  echo $(( (b - a) / ($3 * 2) ))
}

# A first start decides the draws of the last hundred intervals: done before any is measured.
"$server" serve --db "$work/b.db" --cert "$work/server.pem" --key "$work/server.key" --port 0 --interval 3600 \
  >"$work/first.out" 2>/dev/null &
first=$!
for _ in $(seq 100); do grep -q listening "$work/first.out" 2>/dev/null && break; sleep 0.1; done
kill "$first"
wait "$first" 2>/dev/null || true

for kind in getbalance buyticket fresh; do
  count=$n
  [ $kind = fresh ] && count=$fresh
  off=$(per_request $kind "" "$count")
  on=$(per_request $kind "--metrics-port 0" "$count")
  echo "cost $kind $off $on $(cat "$work/answered.$kind" 2>/dev/null || echo -)"
done
