#!/usr/bin/env bash
# What a terminal's call costs the gameserver when, as the terminal does, it opens a fresh
# TLS connection for every request: requests per second, latency and the server's CPU per
# request, for a full handshake and for a resumed one (the client offers the ticket of its
# previous connection), with an EC P-256 and an RSA 2048 key. Beside each: the floor, a
# minimal TLS server with the same key, groups and protocol work (bench_tls_floor), measured
# in the same run by the same client; and the crypto alone (openssl speed: one signature and
# two X25519 operations per full handshake).
# usage: bench/gameserver/run_handshakes.sh [BUILD_DIR]
#   env: DURATION (s per figure, 4), CLIENTS (calling at once, 16), ROUNDS (3, interleaved),
#        KEYS ("ec rsa"), THREADS (the gameservers' --front-threads, the baseline's too; default their own),
#        BASELINE (another gameserver binary measured the same way, e.g. an older build),
#        OFFER_GROUPS (the key exchange groups the client offers, in its order; default the
#        terminal's, X25519:P-256; "default" leaves OpenSSL's own, which here draws a
#        HelloRetryRequest from both servers; "P-384:P-521:P-256:X25519" is what Qt's client
#        offered by default)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
server=$build/gameserver/gameserver
load=$build/bench/gameserver/bench_tls_load
floor=$build/bench/gameserver/bench_tls_floor
duration=${DURATION:-4}
clients=${CLIENTS:-16}
rounds=${ROUNDS:-3}
keys=${KEYS:-ec rsa}
baseline=${BASELINE:-}
offer=${OFFER_GROUPS:-X25519:P-256}
[ "$offer" = default ] && offer=
for f in "$server" "$load" "$floor" ${baseline:+"$baseline"}; do
  [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$src/scripts/make-certs" "$work" >/dev/null
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
  "extendedKeyUsage=serverAuth" "subjectAltName=IP:127.0.0.1,DNS:localhost" >"$work/ext"
for key in $keys; do
  mkdir -p "$work/$key"
  case $key in
    ec) newkey=(-newkey ec -pkeyopt ec_paramgen_curve:P-256) ;;
    rsa) newkey=(-newkey rsa:2048) ;;
    *) echo "unknown key $key (ec or rsa)" >&2; exit 2 ;;
  esac
  openssl req "${newkey[@]}" -nodes -subj /CN=localhost -keyout "$work/$key/server.key" -out "$work/$key/csr" 2>/dev/null
  openssl x509 -req -in "$work/$key/csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -CAserial "$work/serial" -days 30 -sha256 -extfile "$work/ext" -out "$work/$key/server.pem" 2>/dev/null
done

echo "running: openssl speed (X25519, ECDSA P-256, RSA 2048)" >&2
openssl speed -seconds 2 ecdhx25519 ecdsap256 rsa2048 2>/dev/null >"$work/speed"
x25519=$(awk '/ecdh \(X25519\)/ {print $NF}' "$work/speed")
ecdsa=$(awk '/ecdsa \(nistp256\)/ {print $(NF-1)}' "$work/speed")
rsa=$(awk '/^rsa  *2048 bits/ {print $(NF-1)}' "$work/speed")

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
tick=$(getconf CLK_TCK)
# first_line FILE: waits for a process's listening line and prints its port.
port_of() {
  for _ in $(seq 150); do
    if [ -s "$1" ]; then sed -E 's/.*[: ]([0-9]+)(\/cp\/api\/)?$/\1/' "$1" | head -1; return; fi
    sleep 0.1
  done
  echo "no listening line in $1" >&2; exit 1
}

# Totals per figure in $work/tally: NAME REQUESTS ERRORS RESUMED CPU_TICKS SECONDS P50_SUM P99_SUM RUNS
tally() {
  local name=$1 result=$2 ticks=$3
  echo "$name $result $ticks" >>"$work/runs"
}
# measure NAME PID PORT PATH [--resume]
measure() {
  local name=$1 pid=$2 port=$3 path=$4; shift 4
  local before after result
  before=$(cpu_ticks "$pid")
  result=$("$load" "$port" "$work/ca.pem" "$path" "$duration" "$clients" ${offer:+--groups "$offer"} "$@" | awk '/^result/ {print $2, $3, $4, $5, $6, $7}')
  after=$(cpu_ticks "$pid")
  tally "$name" "${result:-0 0 0 0 0 0}" "$((after - before))"
}

version=/cp/api/login.php?method=version
balance=/cp/api/12cardapi.php?method=getbalance\&uname=agent0
"$server" admin --db "$work/bench.db" add-agent agent0 1000000 --password bench-pass >/dev/null
start_server() { # BINARY KEY LOGFILE: the gameserver's pid in $started, its port in $started_port
  local args=(serve --db "$work/bench.db" --cert "$work/$2/server.pem" --key "$work/$2/server.key" --port 0 --interval 3600)
  [ -n "${THREADS:-}" ] && args+=(--front-threads "$THREADS")
  "$1" "${args[@]}" >"$3" 2>/dev/null &
  started=$!
  pids+=("$started")
  started_port=$(port_of "$3")
  curl -s -o /dev/null --cacert "$work/ca.pem" \
    "https://127.0.0.1:$started_port/cp/api/login.php?method=login&uname=agent0&pass=bench-pass&deviceid=bench&devicetype=bench"
}

for key in $keys; do
  # As many threads as the gameserver's TLS front (serve: one less than the cores): threads
  # that share cores cost each connection more, so only equal counts compare.
  "$floor" "$work/$key/server.pem" "$work/$key/server.key" "${THREADS:-$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))}" \
    >"$work/floor-$key.out" 2>/dev/null &
  floor_pid=$!
  pids+=("$floor_pid")
  floor_port=$(port_of "$work/floor-$key.out")
  start_server "$server" "$key" "$work/gs-$key.out"; gs_pid=$started; gs_port=$started_port
  if [ -n "$baseline" ]; then
    start_server "$baseline" "$key" "$work/base-$key.out"; base_pid=$started; base_port=$started_port
  fi
  for r in $(seq "$rounds"); do
    echo "running: $key key, round $r of $rounds ($clients clients, ${duration}s per figure)" >&2
    for mode in full resumed; do
      flag=(); [ "$mode" = resumed ] && flag=(--resume)
      measure "$key floor $mode" "$floor_pid" "$floor_port" /x "${flag[@]}"
      measure "$key gameserver $mode" "$gs_pid" "$gs_port" "$version" "${flag[@]}"
      [ -n "$baseline" ] && measure "$key baseline $mode" "$base_pid" "$base_port" "$version" "${flag[@]}"
    done
    measure "$key gameserver getbalance" "$gs_pid" "$gs_port" "$balance"
  done
  kill "$floor_pid" "$gs_pid" ${baseline:+"$base_pid"} 2>/dev/null || true
done

# Per figure over its rounds: requests/s, p50 and p99 (mean of the rounds'), resumed share,
# server CPU per request (all ticks over all requests), errors.
awk -v tick="$tick" '
  { n = $1 " " $2 " " $3; if (!(n in req)) order[++count] = n
    req[n] += $4; err[n] += $5; res[n] += $6; p50[n] += $7; p99[n] += $8; secs[n] += $9; ticks[n] += $10; runs[n]++ }
  END { for (i = 1; i <= count; i++) { n = order[i]
          printf "%s|%.0f|%.2f|%.2f|%.0f|%.0f|%d\n", n, (secs[n] > 0 ? req[n] / secs[n] : 0), p50[n] / runs[n], p99[n] / runs[n],
                 (req[n] > 0 ? 100 * res[n] / req[n] : 0), (req[n] > 0 ? ticks[n] * 1e6 / tick / req[n] : 0), err[n] } }
' "$work/runs" >"$work/figures"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
get() { awk -F'|' -v n="$1" -v f="$2" '$1 == n {print $f}' "$work/figures"; }
row() { printf '%-44s %10s %8s %8s %8s %12s %14s %7s  %s\n' "$@"; }
echo
row figure "req/s" "p50 ms" "p99 ms" resumed "CPU/req us" "floor us" ratio goal
for key in $keys; do
  case $key in
    ec) crypto=$(awk -v x="$x25519" -v s="$ecdsa" 'BEGIN { printf "%.0f", 2e6 / x + 1e6 / s }') ;;
    rsa) crypto=$(awk -v x="$x25519" -v s="$rsa" 'BEGIN { printf "%.0f", 2e6 / x + 1e6 / s }') ;;
  esac
  for mode in full resumed; do
    f=$(get "$key floor $mode" 6)
    row "$key: minimal TLS server, $mode" "$(get "$key floor $mode" 2)" "$(get "$key floor $mode" 3)" "$(get "$key floor $mode" 4)" \
      "$(get "$key floor $mode" 5)%" "$f" "crypto $crypto" "$(ratio "$f" "$crypto")x" "-"
    for who in gameserver ${baseline:+baseline}; do
      c=$(get "$key $who $mode" 6)
      goal="-"
      if [ "$who" = gameserver ] && [ "$mode" = full ]; then
        goal="<= 1.5x: $(awk -v r="$(ratio "$c" "$f")" 'BEGIN { print (r <= 1.5 ? "met" : "NOT MET") }')"
      fi
      row "$key: $who version, $mode" "$(get "$key $who $mode" 2)" "$(get "$key $who $mode" 3)" "$(get "$key $who $mode" 4)" \
        "$(get "$key $who $mode" 5)%" "$c" "$f" "$(ratio "$c" "$f")x" "$goal"
    done
  done
  f=$(get "$key floor full" 6)
  c=$(get "$key gameserver getbalance" 6)
  row "$key: gameserver getbalance, full" "$(get "$key gameserver getbalance" 2)" "$(get "$key gameserver getbalance" 3)" \
    "$(get "$key gameserver getbalance" 4)" "-" "$c" "$f" "$(ratio "$c" "$f")x" "-"
done
printf '\nopenssl speed: X25519 %s op/s, ECDSA P-256 %s sign/s, RSA 2048 %s sign/s\n' "$x25519" "$ecdsa" "$rsa"
printf 'client groups: %s\n' "${offer:-OpenSSL default}"
printf 'errors: %s\n' "$(awk -F'|' '{s += $7} END {print s + 0}' "$work/figures")"
printf 'machine: %s cores, load average %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
