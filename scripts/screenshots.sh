#!/usr/bin/env bash
# Takes the pictures of the operator screens shown in README.md: prepares two
# temporary installations (a set-up machine serving a metrology client, and a new
# machine), starts gleanix-host on each on a virtual display, drives the screens into
# the states an operator sees with gleanix-ctl and orlo-cli, and saves one PNG per screen.
#
# usage: screenshots.sh [BUILD_DIR] [OUT_DIR] [--port N]
#   BUILD_DIR, OUT_DIR   default build/ and docs/images/
#   --port N             the set-up machine's server on 127.0.0.1:N (default 8510 when
#                        it is free, another free port otherwise)
#
# Needs Xvfb and a build (./build.sh). Any step that fails stops the script with a
# message naming the step and keeps the installations (with their logs) for a look;
# the hosts and the virtual display are stopped on every exit.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folders=()
fixed_port=
while [ $# -gt 0 ]; do
  case "$1" in
    --port) [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -ge 1 ] && [ "$2" -le 65535 ] \
              || { echo "usage: $(basename "$0") [BUILD_DIR] [OUT_DIR] [--port N]" >&2; exit 2; }
            fixed_port=$2; shift ;;
    *) folders+=("$1") ;;
  esac
  shift
done
build_dir=$(realpath -m "${folders[0]:-$source_dir/build}")
out_dir=$(realpath -m "${folders[1]:-$source_dir/docs/images}")
bin=$build_dir/bin
# shellcheck source=/dev/null
. "$build_dir/layout/gleanix-layout.sh"
wait_s=20

step="start"
work=
xvfb_pid=
host_pid=
host_dir=
subscriber_pid=

failed=0
fail() {
  echo "screenshots: $step: $*" >&2
  failed=1
  exit 1
}

stop_host() {
  [ -n "$host_pid" ] || return 0
  "$bin/gleanix-ctl" --install "$host_dir" quit >/dev/null 2>&1 || true
  for _ in $(seq 50); do
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$host_pid" 2>/dev/null; then
    kill "$host_pid" 2>/dev/null || true
  fi
  wait "$host_pid" 2>/dev/null || true
  host_pid=
}

stop_subscriber() {
  [ -n "$subscriber_pid" ] || return 0
  kill "$subscriber_pid" 2>/dev/null || true
  wait "$subscriber_pid" 2>/dev/null || true
  subscriber_pid=
}

cleanup() {
  stop_subscriber
  stop_host
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "$work" ]; then
    if [ "$failed" -eq 1 ]; then
      echo "screenshots: the installations and logs are kept in $work" >&2
    else
      rm -rf -- "$work"
    fi
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for tool in gleanix-host gleanix-ctl orlo-cli gleanix-sample-report; do
  [ -x "$bin/$tool" ] || fail "$bin/$tool is not built (run ./build.sh or give BUILD_DIR)"
done
command -v Xvfb >/dev/null || fail "Xvfb is not installed (./setup.sh installs it)"

work=$(mktemp -d "${TMPDIR:-/tmp}/gleanix-shots.XXXXXX")
mkdir -p "$out_dir"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# --- helpers ------------------------------------------------------------------------

# ctl ARGS...: one gleanix-ctl command on the running host; its answer is in $work/answer.
ctl() {
  "$bin/gleanix-ctl" --install "$host_dir" "$@" >"$work/answer" 2>"$work/ctl.err" \
    || fail "gleanix-ctl $* refused: $(cat "$work/ctl.err" "$work/answer")"
}

# shows TEXT: true when what the operator sees (gleanix-ctl show) contains TEXT.
shows() {
  "$bin/gleanix-ctl" --install "$host_dir" show 2>/dev/null | grep -qF -- "$1"
}

# wait_until TEXT...: waits until the host shows every TEXT (JSON fragments such as
# '"screen": "screenLog"' or a status text in quotes).
wait_until() {
  local deadline=$((SECONDS + wait_s)) text all
  while :; do
    all=1
    for text in "$@"; do
      shows "$text" || { all=0; break; }
    done
    [ "$all" -eq 0 ] || return 0
    [ "$SECONDS" -lt "$deadline" ] || fail "the host did not show $text within ${wait_s} s: $("$bin/gleanix-ctl" --install "$host_dir" show 2>&1)"
    sleep 0.2
  done
}

# wait_lines FILE TEXT [COUNT]: waits until FILE holds COUNT (default 1) lines with TEXT.
wait_lines() {
  local deadline=$((SECONDS + wait_s)) count
  while :; do
    count=$(grep -cF -- "$2" "$1" 2>/dev/null || true)
    [ "${count:-0}" -lt "${3:-1}" ] || return 0
    [ "$SECONDS" -lt "$deadline" ] || fail "$(basename "$1") did not show \"$2\" within ${wait_s} s"
    sleep 0.2
  done
}

# wait_log TEXT [COUNT]: the same for the plug-in's log.
wait_log() {
  wait_lines "$host_dir/$layout_appl_dir/logs/Gleanix.log" "$@"
}

# press MENU INDEX SCREEN: presses a softkey and waits for SCREEN to be in front.
press() {
  ctl softkey "$1" "$2"
  wait_until "\"screen\": \"$3\""
}

# go SCREEN: switches to a top-level screen.
go() {
  ctl screen "$1"
  wait_until "\"screen\": \"$1\""
}

# shot NAME: saves the window as OUT_DIR/NAME.png.
shot() {
  ctl screenshot "$out_dir/$1.png"
  echo "screenshots: $out_dir/$1.png"
}

# nc_set ADDRESS VALUE TYPE: sets a value on the virtual NC.
nc_set() {
  ctl nc set "$1" "$2" --type "$3"
}

# orlo ARGS...: one metrology-client request to the set-up machine's server.
orlo_cli() {
  "$bin/orlo-cli" --server "127.0.0.1:$port" --app-dir "$host_dir/$layout_appl_dir" "$@"
}
orlo() {
  orlo_cli "$@" >"$work/orlo.out" 2>&1 || fail "orlo-cli $* failed: $(cat "$work/orlo.out")"
}

prepare() {
  "$source_dir/scripts/prepare-install.sh" "$build_dir" "$@" >"$work/prepare.log" 2>&1 \
    || fail "prepare-install.sh failed: $(cat "$work/prepare.log")"
}

start_host() {
  host_dir=$1
  DISPLAY=:$display "$bin/gleanix-host" --install "$host_dir" >"$work/host.log" 2>&1 &
  host_pid=$!
  local deadline=$((SECONDS + wait_s))
  until "$bin/gleanix-ctl" --install "$host_dir" show >/dev/null 2>&1; do
    kill -0 "$host_pid" 2>/dev/null || fail "gleanix-host ended: $(tail -20 "$work/host.log")"
    [ "$SECONDS" -lt "$deadline" ] || fail "gleanix-host does not answer: $(tail -20 "$work/host.log")"
    sleep 0.2
  done
}

# A port nobody listens on for the metrology server: the default one when it is free.
free_port() {
  local candidate=${fixed_port:-8510}
  for _ in $(seq 50); do
    [ -z "$fixed_port" ] || [ "$candidate" -eq "$fixed_port" ] || fail "port $fixed_port is in use"
    if ! (: <"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      echo "$candidate"
      return 0
    fi
    candidate=$((20000 + RANDOM % 40000))
  done
  fail "no free port found"
}

# --- the virtual display --------------------------------------------------------------

step="virtual display"
# Xvfb picks a free display number itself and writes it to the descriptor given.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ ! -s "$work/display" ] || break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
  sleep 0.1
done
display=$(tr -dc '0-9' <"$work/display")
[ -n "$display" ] || fail "Xvfb did not report its display"

# --- a set-up machine in daily work -------------------------------------------------------

step="set-up machine"
daily=$work/daily
prepare "$daily"
port=$(free_port)
sed -i -e 's/^orlonetserverenable=.*/orlonetserverenable=1/' \
       -e 's/^orlonetserverip=.*/orlonetserverip=127.0.0.1/' \
       -e "s/^orlonetserverport=.*/orlonetserverport=$port/" \
       "$daily/$layout_cfg_dir/TVXNC.INI"
# What an operator keeps on the stick.
mkdir -p "$daily/media/usb/logs" "$daily/media/usb/reports/2024" "$daily/media/usb/programs"
# The logs of the two days before.
archives=$daily/$layout_appl_dir/logs/archives
mkdir -p "$archives"
for days in 2 1; do
  day=$(date -d "-$days day" +%Y%m%d)
  printf '%s | INF | 1a2c | Starting Gleanix\n' "$(date -d "-$days day" '+%Y-%m-%d 07:02:11.250')" >"$archives/Gleanix_$day.log"
  touch -d "-$days day" "$archives/Gleanix_$day.log"
done
start_host "$daily"
wait_log "Start ORLO Net Server succeeded. Address=127.0.0.1:$port"

step="settings screen"
wait_until '"screen": "screenSettings"' '"Read settings succeeded"'
shot settings

step="file browser from the settings screen"
# Browse picks a folder for the field the operator is in.
ctl type editProgramDir //NC/WKS.DIR/TARVEX.WPD
press myVr 3 screenFileBrowser
wait_until '"Select TVX program folder"'
shot filebrowser
press myVr 7 screenSettings

step="metrology client"
orlo ping
orlo machine-config
orlo read-r 0 5
orlo write-r 10 1.5 2.25 -0.75
orlo read-r 10 3

step="report screen"
report=$work/HOUSING-4711_OP20.pdf
"$bin/gleanix-sample-report" "$report" 2>"$work/report.err" || fail "cannot write the sample report: $(cat "$work/report.err")"
go screenReport
orlo upload report "$report"
wait_until '"HOUSING-4711_OP20"' '"Received report file"'
shot report

step="find-sphere-center screen"
go screenFindSphereCenter
sphere=/NC/_N_NC_GD3_ACX/TVX_FINDSPHERE
# The operator's inputs (sphere and probe radius); then the run as the NC sees it:
# the inputs written, the calibration program running (state 1), then the measured
# centre in elements 5 to 7 and state 2.
ctl type 'SlGfwLineEdit#0' 12.7
ctl type 'SlGfwLineEdit#1' 2.0
nc_set "$sphere[1]" 12.7 double
nc_set "$sphere[2]" 2.0 double
nc_set "$sphere[4]" 1 double
wait_until '"The program is executing"'
nc_set "$sphere[5]" 250.0031 double
nc_set "$sphere[6]" -39.9984 double
nc_set "$sphere[7]" 102.4127 double
nc_set "$sphere[4]" 2 double
wait_until '"The program execution finished"'
shot findspherecenter

step="metrology client waiting for journals"
orlo_cli subscribe --timeout 120 >"$work/subscribe.out" 2>&1 &
subscriber_pid=$!
wait_log "Method=Subscribe"

step="test screen"
result=$work/RESULT.MPF
printf '%s\n' "; Result HOUSING-4711 OP20" "BORE1_D=42.012" "BORE1_X=119.994" "BORE1_Y=80.007" "M30" >"$result"
go screenTest
for rows in 1 2; do
  ctl nc write //NC/WKS.DIR/TARVEX.WPD/RESULT.MPF "$result"
  press myVr 1 screenMessage
  press myVr 8 screenTest
  wait_until "\"Rows $rows\""
  wait_log "Handle TVX result file succeeded" "$rows"
  wait_lines "$work/subscribe.out" '"kind":"journal"' "$rows"
done
shot test

step="log screen"
go screenLog
wait_until '"Refresh log succeeded"'
shot log
stop_subscriber

step="log export screen with a USB stick"
ctl drive unmount media/usb
press myVr 2 screenLogExport
ctl drive mount media/usb
wait_until '"The driver USB is mounted"'
shot logexport
press myVr 7 screenLog

stop_host

# --- a new machine being set up ---------------------------------------------------------

step="new machine"
fresh=$work/new
prepare "$fresh" --new-machine
start_host "$fresh"
if "$bin/gleanix-ctl" --install "$fresh" nc get /NC/_N_NC_GD3_ACX/TVX_FILE >/dev/null 2>&1; then
  fail "the new machine's NC already has TVX_FILE"
fi

step="UGUD screen"
wait_until '"screen": "screenSettings"'
press myVr 4 screenUGUD
wait_until '"Activate UGUD"'
shot ugud

step="UGUD activation"
press myVr 8 screenMessage
press myVr 8 screenSettings
wait_until '"Activate UGUD succeeded. Please restart HMI."'
ctl nc get /NC/_N_NC_GD3_ACX/TVX_FILE
shot settings-ugud

step="work-offset axes map screen"
press myVr 5 screenWofsMap
ctl softkey myVr 1
wait_until '"screen": "screenWofsMap"'
shot wofsmap
press myVr 8 screenMessage
press myVr 8 screenSettings
wait_until '"Save settings succeeded.'

stop_host

step="fleet page"
GLEANIX_BUILD_DIR=$build_dir node "$source_dir/web/test/fleet-screenshot.cjs" "$out_dir/fleet-page.png" || fail "no picture of the fleet page"

step="done"
echo "screenshots: pictures in $out_dir"
