#!/usr/bin/env bash
# A fleet in one command: starts an MQTT broker (mosquitto) on loopback with a
# websockets listener that serves the fleet dashboard page, and N demo
# machines (gleanix-host on installations of their own, each publishing its
# events to the broker), plays their NCs (moves, alarms, programs), prints the
# page's address and shows the live terminal view until Ctrl-C, which stops
# everything again.
#
# usage: fleet-demo.sh N [--build DIR] [--dir DIR] [--duration S] [--port P]
#   --build DIR     the build tree (default build/)
#   --dir DIR       where the installations go (default fleet-demo/, replaced)
#   --duration S    stop after S seconds instead of waiting for Ctrl-C
#   --port P        the broker on 127.0.0.1:P, the machines' servers on P+1..P+N,
#                   the dashboard page on P+N+1 (default: the first free run of
#                   ports from 18600 up)
set -euo pipefail

usage() {
  echo "usage: $(basename "$0") N [--build DIR] [--dir DIR] [--duration S] [--port P]" >&2
  exit 2
}

fail() {
  echo "fleet-demo: $*" >&2
  exit 1
}

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -ge 1 ] || usage
count=$1
shift
[[ "$count" =~ ^[0-9]+$ ]] && [ "$count" -ge 1 ] && [ "$count" -le 99 ] || fail "N must be 1..99"
build_dir=$source_dir/build
demo_dir=$source_dir/fleet-demo
duration=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) [ $# -ge 2 ] || usage; build_dir=$2; shift ;;
    --dir) [ $# -ge 2 ] || usage; demo_dir=$2; shift ;;
    --duration) [ $# -ge 2 ] || usage; duration=$2; shift ;;
    --port) [ $# -ge 2 ] || usage; fixed_port=$2; shift ;;
    *) usage ;;
  esac
  shift
done
[[ "$duration" =~ ^[0-9]+$ ]] || fail "--duration takes whole seconds"
command -v mosquitto >/dev/null || fail "mosquitto is not installed (run ./setup.sh)"
[ -x "$build_dir/bin/gleanix-host" ] || fail "no gleanix-host in $build_dir (run ./build.sh)"
ctl_bin=$build_dir/bin/gleanix-ctl
# shellcheck source=/dev/null
. "$build_dir/layout/gleanix-layout.sh"
cli_bin=$build_dir/bin/orlo-cli

# Only ever replace what is recognisably this script's own folder.
if [ -e "$demo_dir" ]; then
  [ -f "$demo_dir/.fleet-demo" ] || fail "$demo_dir exists and is not a fleet demo; not replacing it"
  rm -rf -- "$demo_dir"
fi
mkdir -p "$demo_dir"
touch "$demo_dir/.fleet-demo"
demo_dir=$(cd "$demo_dir" && pwd) # the broker's http_dir wants a full path

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# The broker and the machines' servers on ports nothing else uses.
base=18600
if [ -n "${fixed_port:-}" ]; then
  [[ "$fixed_port" =~ ^[0-9]+$ ]] && [ "$fixed_port" -ge 1 ] && [ $((fixed_port + count + 1)) -le 65535 ] \
    || fail "--port P needs P+N+1 within 1..65535"
  for ((p = fixed_port; p <= fixed_port + count + 1; p++)); do port_free "$p" || fail "port $p is in use"; done
  base=$fixed_port
fi
while [ -z "${fixed_port:-}" ]; do
  all_free=1
  for ((p = base; p <= base + count + 1; p++)); do port_free "$p" || { all_free=0; break; }; done
  [ "$all_free" -eq 1 ] && break
  base=$((base + 100))
  [ "$base" -lt 60000 ] || fail "no free ports found"
done
broker_port=$base
page_port=$((base + count + 1))
"$source_dir/scripts/fleet-page.sh" "$demo_dir/www"

pids=()
cleanup() {
  trap - EXIT INT TERM
  echo "fleet-demo: stopping" >&2
  for ((i = 1; i <= count; i++)); do
    "$ctl_bin" --install "$demo_dir/machine$i" quit >/dev/null 2>&1 || true
  done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# mosquitto 2.0.11 starts only with a plain MQTT listener beside the
# websockets one, and serves http_dir only when its own user can read it.
{
  echo "listener $broker_port 127.0.0.1"
  echo "listener $page_port 127.0.0.1"
  echo "protocol websockets"
  echo "http_dir $demo_dir/www"
  echo "allow_anonymous true"
  # Started as root, mosquitto would become the user "mosquitto".
  [ "$(id -u)" -ne 0 ] || echo "user root"
} > "$demo_dir/mosquitto.conf"
mosquitto -c "$demo_dir/mosquitto.conf" > "$demo_dir/mosquitto.log" 2>&1 &
pids+=($!)

for ((i = 1; i <= count; i++)); do
  dir=$demo_dir/machine$i
  "$source_dir/scripts/prepare-install.sh" "$build_dir" "$dir" > /dev/null
  ini=$dir/$layout_cfg_dir/TVXNC.INI
  sed -i -e 's/^orlonetserverenable=.*/orlonetserverenable=1/' -e 's/^orlonetserverip=.*/orlonetserverip=127.0.0.1/' \
    -e "s/^orlonetserverport=.*/orlonetserverport=$((base + i))/" "$ini"
  orlo_dir=$dir/$layout_appl_dir/orlo
  mkdir -p "$orlo_dir"
  chmod 700 "$orlo_dir"
  printf '[OrloNetServer]\nmqtt_enabled=1\nmqtt_host=127.0.0.1\nmqtt_port=%s\nmqtt_machine_id=machine%02d\n' \
    "$broker_port" "$i" > "$orlo_dir/OrloNetServer.ini"
  printf 'G1 X10 Y10\nM30\n' > "$dir/PART$i.MPF"
  QT_QPA_PLATFORM=offscreen "$build_dir/bin/gleanix-host" --install "$dir" --headless > "$dir/host.log" 2>&1 &
  pids+=($!)
done
for ((i = 1; i <= count; i++)); do
  for _ in $(seq 100); do
    "$ctl_bin" --install "$demo_dir/machine$i" show >/dev/null 2>&1 && break
    sleep 0.2
  done
  ctl=("$ctl_bin" --install "$demo_dir/machine$i")
  "${ctl[@]}" nc write "//NC/WKS.DIR/TARVEX.WPD/PART$i.MPF" "$demo_dir/machine$i/PART$i.MPF" >/dev/null
  "${ctl[@]}" nc select "//NC/WKS.DIR/TARVEX.WPD/PART$i.MPF" >/dev/null
done

printf 'X 10.002 Y 9.998\n' > "$demo_dir/result.txt"

# Plays one machine: the axes move; now and then a program runs, a result file
# is collected into a journal, an alarm comes and goes.
play() {
  local i=$1 step=0
  local ctl=("$ctl_bin" --install "$demo_dir/machine$i")
  while :; do
    step=$((step + 1))
    "${ctl[@]}" nc move X "$(( (step * 7 + i * 13) % 400 )).5" >/dev/null 2>&1 || return 0
    "${ctl[@]}" nc move Y "$(( (step * 3 + i * 5) % 300 ))" >/dev/null 2>&1 || return 0
    case $(( (step + i) % 12 )) in
      2) "${ctl[@]}" nc program start >/dev/null 2>&1 || true ;;
      4) "${ctl[@]}" nc write //NC/WKS.DIR/TARVEX.WPD/RESULT.MPF "$demo_dir/result.txt" >/dev/null 2>&1 \
           && "${ctl[@]}" nc set /NC/_N_NC_GD3_ACX/TVX_FILE 1 --type int >/dev/null 2>&1 || true ;;
      6) "${ctl[@]}" nc program end >/dev/null 2>&1 || true ;;
      8) "${ctl[@]}" nc alarm come 700 "Door open" >/dev/null 2>&1 || true ;;
      10) "${ctl[@]}" nc alarm go 700 >/dev/null 2>&1 || true ;;
    esac
    sleep 0.$(( (i * 37) % 9 + 1 ))
  done
}
for ((i = 1; i <= count; i++)); do
  play "$i" &
  pids+=($!)
done

echo "fleet-demo: $count machines publishing to 127.0.0.1:$broker_port" >&2
echo "fleet-demo: the dashboard page: http://127.0.0.1:$page_port/" >&2
echo "fleet-demo: the terminal view elsewhere: $cli_bin fleet --broker 127.0.0.1:$broker_port" >&2
sleep 1
fleet_args=(fleet --broker "127.0.0.1:$broker_port")
[ "$duration" -eq 0 ] || fleet_args+=(--timeout "$duration")
"$cli_bin" "${fleet_args[@]}"
