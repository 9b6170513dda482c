#!/usr/bin/env bash
# The Debian packages as an operator gets them: built with scripts/package from the tested
# build, read with dpkg-deb (fields, files, the unit, the configuration), then installed
# with apt into a clean Debian 12 chroot made with debootstrap. There the unit's command
# line runs as the unit's user with the unit's configuration (systemd does not run in a
# chroot), in a network namespace of its own so its configured ports are free, a ticket is
# bought through it with curl, /healthz and /metrics are read, and the terminal is started
# to its login screen with every QML module it imports.
#
#   package_test.sh --build BUILD_DIR --source SOURCE_DIR
#
# Where no chroot can be made (not root, no debootstrap, no unshare, no mirror), the
# gameserver package is unpacked with dpkg-deb and its command line runs from there.
# Exits 77 (skipped) only where packages cannot be built at all (no cpack, dpkg-deb or
# dpkg-shlibdeps), and under CI=true fails instead. Everything it keeps (a pristine
# debootstrap and apt's downloads, for the next run) stays in BUILD_DIR/package-test/cache.
# PACKAGE_TEST_NO_CHROOT=1 takes the unpacked way even where a chroot could be made.
set -euo pipefail

SKIP=77
build=
src=
phase=
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --source) src=$2; shift 2 ;;
    --run-phase) phase=run; shift ;;
    *) echo "usage: $0 --build BUILD_DIR --source SOURCE_DIR" >&2; exit 2 ;;
  esac
done
[ -n "$build" ] && [ -n "$src" ] || { echo "usage: $0 --build BUILD_DIR --source SOURCE_DIR" >&2; exit 2; }
build=$(cd "$build" && pwd)
src=$(cd "$src" && pwd)
work=$build/package-test
root=$work/root
cache=$work/cache

say() { echo "package: $*"; }
fail() { echo "package: FAILED: $*" >&2; exit 1; }
under_ci() { [ "$(printf '%s' "${CI:-}" | tr '[:upper:]' '[:lower:]')" = true ]; }

# Waits (at most $2 tenths of a second) until the command in $1 succeeds.
wait_for() {
  local i
  for ((i = 0; i < $2; i++)); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

json() { python3 -c 'import json,sys; print(json.load(sys.stdin).get(sys.argv[1], ""))' "$1"; }

# Logs the agent pkg in and buys one 12-card ticket of 25 points through the API at $api,
# as a terminal would; prints the purchase's answer. The real clock: a draw closing within
# moments refuses the ticket, and the next draw takes it.
buy_a_ticket() {
  local answer gid stakes bought attempt
  ask() { curl -sS --max-time 20 --cacert "$work/certs/ca.pem" "$api/$1"; }
  answer=$(ask "login.php?method=login&uname=pkg&pass=pkg-secret-1&deviceid=pkg-device&devicetype=Desktop")
  [ "$(printf '%s' "$answer" | json message)" = success ] || fail "login: $answer"
  stakes=$(for i in $(seq 1 12); do printf '&no%d=%d' "$i" "$([ "$i" = 3 ] && echo 25 || echo 0)"; done)
  for attempt in 1 2; do
    gid=$(ask "12cardapi.php?method=gameid&uname=pkg" | json gameid)
    bought=$(ask "12cardapi.php?method=buyticket&player=pkg&gameid=$gid$stakes&total=25")
    [ "$(printf '%s' "$bought" | json message)" = "draw closed" ] || break
    wait_for "[ \"\$(ask '12cardapi.php?method=gameid&uname=pkg' | json gameid)\" != $gid ]" 1500
  done
  [ "$(printf '%s' "$bought" | json message)" = success ] || fail "buying a ticket: $bought"
  [ "$(printf '%s' "$bought" | json balance)" = 975 ] || fail "the balance after the ticket: $bought"
  printf '%s\n' "$bought"
}

# ---- The run phase: inside the network namespace, the chroot holding both packages. ----
if [ "$phase" = run ]; then
  ip link set lo up
  unit=$root/lib/systemd/system/gameserver.service
  key() { sed -n "s/^$1=//p" "$unit" | head -1; }
  user=$(key User)
  group=$(key Group)
  dir=$(key WorkingDirectory)
  mask=$(key UMask)
  exec_start=$(key ExecStart)
  conf=$(printf '%s\n' "$exec_start" | sed -n 's/.*--config \([^ ]*\).*/\1/p')
  port=$(sed -n 's/^port *= *//p' "$root$conf")
  metrics=$(sed -n 's/^metrics-port *= *//p' "$root$conf")
  [ -n "$user" ] && [ -n "$conf" ] && [ -n "$port" ] && [ -n "$metrics" ] || fail "the unit or its configuration lacks User, ExecStart --config, port or metrics-port"
  # As systemd would start it: the unit's user and group, folder and umask, a bare environment.
  as_unit() {
    chroot "$root" setpriv --reuid="$user" --regid="$group" --init-groups \
      env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$dir" LANG=C.UTF-8 \
      sh -c 'umask "$1"; cd "$2"; shift 2; exec "$@"' sh "$mask" "$dir" "$@"
  }
  as_unit /usr/bin/gameserver admin --config "$conf" add-agent pkg 1000 --password pkg-secret-1
  # shellcheck disable=SC2086 # the unit's command line, split as systemd splits it here
  (exec chroot "$root" setpriv --reuid="$user" --regid="$group" --init-groups \
     env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$dir" LANG=C.UTF-8 \
     sh -c 'umask "$1"; cd "$2"; shift 2; exec "$@"' sh "$mask" "$dir" $exec_start) \
    >"$work/server.out" 2>"$work/server.err" &
  server=$!
  stop_server() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  trap stop_server EXIT
  wait_for "grep -q '^gameserver health and metrics on' '$work/server.out'" 300 \
    || fail "the service did not start: $(cat "$work/server.err")"
  grep -qx "gameserver listening on https://127.0.0.1:$port/cp/api/" "$work/server.out" \
    || fail "not listening on the configured port $port: $(cat "$work/server.out")"
  say "the unit's command line runs as $user: $exec_start"

  api=https://127.0.0.1:$port/cp/api
  bought=$(buy_a_ticket)
  say "a ticket bought through the service: $bought"

  health=$(curl -sS --max-time 20 -w ' %{http_code}' "http://127.0.0.1:$metrics/healthz")
  [ "${health##* }" = 200 ] || fail "/healthz: $health"
  curl -sS --max-time 20 "http://127.0.0.1:$metrics/metrics" >"$work/metrics.txt"
  grep -qx 'gameserver_purchases_total{outcome="success"} 1' "$work/metrics.txt" || fail "/metrics: $(head -c 2000 "$work/metrics.txt")"

  # The terminal to its login screen: its first call, the version check, reaches the server.
  cp "$work/certs/ca.pem" "$root/tmp/package-ca.pem"
  (exec chroot "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/terminal-home LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
     /usr/bin/terminal --base-url "$api/" --ca-file /tmp/package-ca.pem) >"$work/terminal.out" 2>"$work/terminal.err" &
  terminal=$!
  wait_for "grep -q 'method=version' '$work/server.err' || ! kill -0 $terminal 2>/dev/null" 600 || true
  alive=yes
  kill -0 "$terminal" 2>/dev/null || alive=no
  kill "$terminal" 2>/dev/null || true
  wait "$terminal" 2>/dev/null || true
  if [ $alive = no ] || ! grep -q 'method=version' "$work/server.err" || grep -qE 'is not installed|could not be loaded|failed to load' "$work/terminal.err"; then
    fail "the terminal did not reach its login screen: $(cat "$work/terminal.err")"
  fi
  say "the terminal started and asked the server for its version"

  trap - EXIT
  kill -TERM "$server"
  rc=0
  wait "$server" || rc=$?
  [ $rc = 0 ] || fail "the service did not stop cleanly on SIGTERM (exit $rc): $(tail -5 "$work/server.err")"
  check=$(as_unit /usr/bin/gameserver admin --config "$conf" check)
  [ "$check" = "ledger ok" ] || fail "admin check: $check"
  exit 0
fi

# ---- Building and reading the packages. ----------------------------------------------
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    if under_ci; then fail "$tool is missing: under CI the packages must be built"; fi
    say "skipped: $tool is not installed, so no package can be built here (scripts/install-deps)"
    exit $SKIP
  fi
done
rm -rf "$work/debs" "$work/extract" "$work/units"
mkdir -p "$work" "$cache"
BUILD_DIR=$build "$src/scripts/package" --no-build "$work/debs" >/dev/null
server_deb=$(ls "$work"/debs/gameserver_*.deb)
terminal_deb=$(ls "$work"/debs/retail-terminal_*.deb)

field() { dpkg-deb -f "$1" "$2"; }
# (grep -q reads the text whole from a variable: ending a pipeline early would fail it under pipefail)
has_line() { grep -qxF -- "$2" <<<"$1"; }
has_file() { has_line "$(dpkg-deb -c "$1" | awk '{print $NF}')" "./$2" || fail "$(basename "$1") lacks /$2"; }
for f in usr/bin/gameserver lib/systemd/system/gameserver.service lib/systemd/system/gameserver@.service \
         etc/gameserver/gameserver.conf usr/share/doc/gameserver/operations.md; do has_file "$server_deb" "$f"; done
for f in usr/bin/terminal usr/share/applications/retail-terminal.desktop \
         usr/share/icons/hicolor/scalable/apps/retail-terminal.svg; do has_file "$terminal_deb" "$f"; done
# Dependencies read from the libraries linked, and those loaded at run time named.
for d in libqt6core6 libqt6network6 libqt6sql6 libqt6sql6-sqlite; do
  grep -qE "(^|, )$d( |,|$)" <<<"$(field "$server_deb" Depends)" || fail "gameserver does not depend on $d: $(field "$server_deb" Depends)"
done
for d in libqt6quick6 libqt6keychain1 qml6-module-qtquick-controls cups-client; do
  grep -qE "(^|, )$d( |,|$)" <<<"$(field "$terminal_deb" Depends)" || fail "retail-terminal does not depend on $d"
done
# Nothing of Qt or any other library of Debian's inside.
for deb in "$server_deb" "$terminal_deb"; do
  if dpkg-deb -c "$deb" | awk '{print $NF}' | grep -E '\.so(\.|$)|/qml/|/plugins/'; then
    fail "$(basename "$deb") bundles libraries"
  fi
done
dpkg-deb -x "$server_deb" "$work/extract"
dpkg-deb -x "$terminal_deb" "$work/extract"
has_line "$(dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./conffiles)" /etc/gameserver/gameserver.conf \
  || fail "the configuration is not a conffile"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/extract/usr/share/applications/retail-terminal.desktop"
fi
unit=$work/extract/lib/systemd/system/gameserver.service
for line in 'User=gameserver' 'Group=gameserver' 'StateDirectory=gameserver' 'NoNewPrivileges=yes' \
            'ProtectSystem=strict' 'PrivateTmp=yes' 'Type=notify' \
            'ExecStart=/usr/bin/gameserver serve --config /etc/gameserver/gameserver.conf'; do
  grep -qx "$line" "$unit" || fail "the unit lacks $line"
done
# systemd reads both units without a complaint (the binary is not installed on this side).
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$work/units"
  cp "$unit" "$work/units/"
  cp "$work/extract/lib/systemd/system/gameserver@.service" "$work/units/gameserver@pkg.service"
  complaints=$(systemd-analyze verify "$work/units/gameserver.service" "$work/units/gameserver@pkg.service" 2>&1 \
    | grep -v 'Command /usr/bin/gameserver is not executable' || true)
  [ -z "$complaints" ] || fail "systemd-analyze verify: $complaints"
fi
# The configuration holds every option serve takes, set or shown commented out.
conf=$work/extract/etc/gameserver/gameserver.conf
options=$({ "$work/extract/usr/bin/gameserver" help 2>&1 || true; } | sed -n '/gameserver serve/,/PATH:/p' \
  | grep -oE '\[?--[a-z0-9-]+' | tr -d '[' | sed 's/^--//' | grep -vx config | sort -u)
[ -n "$options" ] || fail "no serve options in the usage"
for o in $options; do
  grep -qE "^(# )?$o = " "$conf" || fail "gameserver.conf does not show the option $o"
done
say "the packages hold what they should: $(basename "$server_deb") $(basename "$terminal_deb")"

"$src/scripts/make-certs" "$work/certs" >/dev/null

# ---- Into a clean Debian 12, where one can be made here. --------------------------------
why_no_chroot=
if [ -n "${PACKAGE_TEST_NO_CHROOT:-}" ]; then why_no_chroot="PACKAGE_TEST_NO_CHROOT is set"
elif [ "$(id -u)" -ne 0 ]; then why_no_chroot="not root"
elif ! command -v debootstrap >/dev/null; then why_no_chroot="no debootstrap (scripts/install-deps)"
elif ! unshare --net true 2>/dev/null; then why_no_chroot="no network namespaces here"
elif ! command -v ip >/dev/null; then why_no_chroot="no ip command (iproute2)"
fi
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
cleanup_root() {
  # Nothing is ever mounted in it, but make sure before removing it.
  if [ -d "$root" ] && ! grep -q " $root" /proc/mounts; then rm -rf "$root"; fi
}
if [ -z "$why_no_chroot" ]; then
  cleanup_root
  # A pristine debootstrap of Debian 12 is kept as a tar for the next run; what is tested
  # is always installed into a fresh copy of it.
  base=$cache/bookworm-minbase.tar
  if [ -s "$base" ]; then
    mkdir -p "$root"
    tar -xf "$base" -C "$root"
  elif debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
    tar -cf "$base.part" -C "$root" . && mv "$base.part" "$base"
  else
    why_no_chroot="debootstrap could not make Debian 12 from $mirror: $(tail -1 "$work/debootstrap.log")"
    cleanup_root
  fi
fi
if [ -z "$why_no_chroot" ]; then
  trap cleanup_root EXIT
  mkdir -p "$cache/apt"
  cp "$cache"/apt/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
  cp "$server_deb" "$terminal_deb" "$root/tmp/"
  if ! chroot "$root" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/$(basename "$server_deb") /tmp/$(basename "$terminal_deb")" \
       >"$work/apt.log" 2>&1; then
    fail "apt install into a clean Debian 12: $(tail -15 "$work/apt.log")"
  fi
  cp "$root"/var/cache/apt/archives/*.deb "$cache/apt/" 2>/dev/null || true
  say "installed with apt into a clean Debian 12 chroot"
  for r in $(field "$server_deb" Recommends | tr -d ',') $(field "$terminal_deb" Recommends | tr -d ','); do
    grep -q 'Candidate: [0-9]' <<<"$(chroot "$root" apt-cache policy "$r")" || fail "the recommended $r is not in Debian 12"
  done
  for bin in /usr/bin/gameserver /usr/bin/terminal; do
    if chroot "$root" ldd "$bin" | grep 'not found'; then fail "$bin lacks a library"; fi
  done
  grep -q ':/var/lib/gameserver:/usr/sbin/nologin$' <<<"$(chroot "$root" getent passwd gameserver)" || fail "no gameserver user"
  [ "$(chroot "$root" stat -c '%U:%G %a' /var/lib/gameserver)" = "gameserver:gameserver 750" ] || fail "the state folder is not the service's own"
  [ "$(chroot "$root" stat -c '%U:%G %a' /etc/gameserver)" = "root:gameserver 750" ] || fail "/etc/gameserver is open to others"
  # Every QML module the screens import, and what those import in turn, is installed.
  qml=$(echo "$root"/usr/lib/*/qt6/qml)
  style=$(sed -n 's/^Style=//p' "$src/client/qtquickcontrols2.conf")
  wanted=$( (grep -rhoE '^import Qt[A-Za-z.]*' "$src/client/qml"; grep -rhoE 'import Qt[A-Za-z.]*\\n' "$src/client" --include=*.cpp | sed 's/\\n$//'; \
             [ -n "$style" ] && echo "import QtQuick.Controls.$style") | awk '{print $2}' | sort -u)
  seen=
  while [ -n "$wanted" ]; do
    next=
    for m in $wanted; do
      case " $seen " in *" $m "*) continue ;; esac
      seen="$seen $m"
      qmldir=$qml/$(printf '%s' "$m" | tr . /)/qmldir
      [ -f "$qmldir" ] || fail "the QML module $m is not installed by the package's dependencies"
      next="$next $(sed -nE 's/^(import|depends) ([A-Za-z.]+).*/\2/p' "$qmldir")"
    done
    wanted=$next
  done
  say "QML modules present:$seen"
  install -m 640 "$work/certs/server.pem" "$root/etc/gameserver/server.pem"
  install -m 640 "$work/certs/server.key" "$root/etc/gameserver/server.key"
  chroot "$root" chown root:gameserver /etc/gameserver/server.pem /etc/gameserver/server.key
  unshare --net bash "$0" --build "$build" --source "$src" --run-phase
  say "passed (clean chroot)"
  exit 0
fi

# ---- Unpacked with dpkg-deb, where no chroot can be made. --------------------------------
say "no chroot here ($why_no_chroot): running the unpacked package instead"
x=$work/extract
state=$work/state
rm -rf "$state"
mkdir -p "$state"
sed -e "s#^db = .*#db = $state/games.db#" -e "s#^cert = .*#cert = $work/certs/server.pem#" \
    -e "s#^key = .*#key = $work/certs/server.key#" -e 's#^port = .*#port = 0#' -e 's#^metrics-port = .*#metrics-port = 0#' \
    "$x/etc/gameserver/gameserver.conf" >"$state/gameserver.conf"
"$x/usr/bin/gameserver" admin --config "$state/gameserver.conf" add-agent pkg 1000 --password pkg-secret-1
"$x/usr/bin/gameserver" serve --config "$state/gameserver.conf" >"$work/server.out" 2>"$work/server.err" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
wait_for "grep -q '^gameserver health and metrics on' '$work/server.out'" 300 || fail "the server did not start: $(cat "$work/server.err")"
port=$(sed -n 's#^gameserver listening on https://127.0.0.1:\([0-9]*\)/.*#\1#p' "$work/server.out")
api=https://127.0.0.1:$port/cp/api
buy_a_ticket >/dev/null
kill -TERM $server
wait $server || fail "the server did not stop cleanly"
trap - EXIT
say "passed (unpacked package; $why_no_chroot)"
