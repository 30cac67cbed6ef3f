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
if [ ! -d "$dir/oem" ]; then
  scripts/prepare-install.sh build "$dir"
fi
echo "run: starting gleanix-host on $dir (control: build/bin/gleanix-ctl --install $dir show)"
exec build/bin/gleanix-host --install "$dir" "${headless[@]}"
