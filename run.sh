#!/usr/bin/env bash
# Set-up, build, prepare a demo installation (once) and start the host on it.
#   ./run.sh [--headless] [--port N] [DIR]   DIR defaults to demo/; the server serves
#                                           metrology clients on 127.0.0.1, port N
#                                           (default 8510 for a new installation)
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the host runs headless.
set -euo pipefail
cd "$(dirname "$0")"
usage() {
  sed -n '3,6p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
headless=()
dir=demo
port=
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=(--headless) ;;
    --port) [ $# -ge 2 ] || usage; port=$2; shift ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    -*) usage ;;
    *) dir="$1" ;;
  esac
  shift
done
if [ -n "$port" ] && ! { [[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ]; }; then
  echo "run: --port needs a number from 1 to 65535, not $port" >&2
  exit 2
fi
if [ ${#headless[@]} -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY is not set): running headless; drive the host with gleanix-ctl"
  headless=(--headless)
fi
./setup.sh
./build.sh
# shellcheck source=/dev/null
. build/layout/gleanix-layout.sh
ini="$dir/$layout_cfg_dir/TVXNC.INI"
appl="$dir/$layout_appl_dir"
if [ ! -d "$dir/oem" ]; then
  scripts/prepare-install.sh build "$dir"
  # The demo serves metrology clients on this machine.
  sed -i -e 's/^orlonetserverenable=.*/orlonetserverenable=1/' \
         -e 's/^orlonetserverip=.*/orlonetserverip=127.0.0.1/' \
         -e "s/^orlonetserverport=.*/orlonetserverport=${port:-8510}/" "$ini"
elif [ -n "$port" ]; then
  sed -i -e "s/^orlonetserverport=.*/orlonetserverport=$port/" "$ini"
fi
echo "run: starting gleanix-host on $dir, serving on $(sed -n 's/^orlonetserverip=//p' "$ini"):$(sed -n 's/^orlonetserverport=//p' "$ini")"
echo "run: operator actions:  build/bin/gleanix-ctl --install $dir show"
echo "run: a metrology client: build/bin/orlo-cli --app-dir $appl read-r 0 5"
exec build/bin/gleanix-host --install "$dir" "${headless[@]}"
