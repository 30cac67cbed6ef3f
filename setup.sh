#!/usr/bin/env bash
# Installs the Debian packages the project needs. Safe to run again: it only
# calls apt when a package is missing, so a second run takes seconds.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  qtbase5-dev qtbase5-dev-tools
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  libpoppler-qt5-dev
  libbenchmark-dev
  python3-grpcio python3-grpc-tools python3-protobuf
  libspdlog-dev linux-perf
  libmosquitto-dev mosquitto mosquitto-clients
  xvfb xauth
  chromium tmux                 # the fleet page's browser test (web/), the terminal view's test
  clang-14 libclang-rt-14-dev   # fuzz/run.sh and scripts/sanitize.sh
  dpkg-dev file                 # cpack's Depends of the .deb (dpkg-shlibdeps)
  mmdebstrap                    # scripts/clean-debian-check.sh
)

# node and npm from Debian unless the machine has them already (a node
# distribution of its own brings npm and conflicts with Debian's npm).
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
else
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  # Another apt run (an unattended upgrade, a second checkout being set up) holds the
  # lock for a while; wait for it instead of failing.
  apt_opts=(-o DPkg::Lock::Timeout=600)
  "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# The fleet page's MQTT browser client and its test's browser driver, at the
# versions web/package.json pins, into web/node_modules (ignored by git).
web_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/web
if [ ! -f "$web_dir/node_modules/.package-lock.json" ] || [ "$web_dir/package.json" -nt "$web_dir/node_modules/.package-lock.json" ]; then
  echo "setup: installing the fleet page's npm packages"
  (cd "$web_dir" && npm install --no-audit --no-fund --loglevel=error && touch node_modules/.package-lock.json)
fi
