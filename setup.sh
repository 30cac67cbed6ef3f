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
  clang-14 libclang-rt-14-dev   # fuzz/run.sh and scripts/sanitize.sh
  dpkg-dev file                 # cpack's Depends of the .deb (dpkg-shlibdeps)
  mmdebstrap                    # scripts/clean-debian-check.sh
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
# Another apt run (an unattended upgrade, a second checkout being set up) holds the
# lock for a while; wait for it instead of failing.
apt_opts=(-o DPkg::Lock::Timeout=600)
"${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" install -y -qq --no-install-recommends "${missing[@]}"
