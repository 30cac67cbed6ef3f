#!/usr/bin/env bash
# Puts the fleet dashboard page into DIR, for a broker's websockets listener
# to serve with "http_dir DIR": the page's files from web/fleet and the MQTT
# browser client that ./setup.sh installed from the npm registry. The broker
# serves the folder as its own user ("mosquitto" on Debian), so the files are
# made readable by all: the page holds no secret.
#
# usage: fleet-page.sh DIR
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $(basename "$0") DIR" >&2; exit 2; }
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
client=$source_dir/web/node_modules/mqtt/dist/mqtt.min.js
[ -f "$client" ] || { echo "fleet-page: no MQTT browser client in web/node_modules (run ./setup.sh)" >&2; exit 1; }
mkdir -p "$1"
cp "$source_dir"/web/fleet/{index.html,fleet.css,fleet-config.js,fleet-model.js,fleet-page.js} "$client" "$1/"
chmod a+rx "$1"
chmod a+r "$1"/*
