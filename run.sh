#!/usr/bin/env bash
# Set-up, build, prepare a demo installation (once) and start the host on it.
#   ./run.sh [--headless] [DIR]      DIR defaults to demo/
set -euo pipefail
cd "$(dirname "$0")"
headless=()
dir=demo
for arg in "$@"; do
  case "$arg" in
    --headless) headless=(--headless) ;;
    -h|--help) sed -n '2,3p' "$0"; exit 0 ;;
    *) dir="$arg" ;;
  esac
done
./setup.sh
./build.sh
ini="$dir/oem/sinumerik/hmi/VorlaneORLO/cfg/TVXNC.INI"
appl="$dir/oem/sinumerik/hmi/VorlaneORLO/appl"
if [ ! -d "$dir/oem" ]; then
  scripts/prepare-install.sh build "$dir"
  # The demo serves metrology clients on this machine.
  sed -i -e 's/^orlonetserverenable=.*/orlonetserverenable=1/' \
         -e 's/^orlonetserverip=.*/orlonetserverip=127.0.0.1/' \
         -e 's/^orlonetserverport=.*/orlonetserverport=8510/' "$ini"
fi
echo "run: starting gleanix-host on $dir"
echo "run: operator actions:  build/bin/gleanix-ctl --install $dir show"
echo "run: a metrology client: build/bin/orlo-cli --app-dir $appl read-r 0 5"
exec build/bin/gleanix-host --install "$dir" "${headless[@]}"
