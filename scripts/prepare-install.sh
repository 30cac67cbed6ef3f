#!/usr/bin/env bash
# Prepares an installation folder for gleanix-host, laid out as on a machine:
#
#   DIR/oem/sinumerik/hmi/VorlaneORLO/appl/    libgleanix.so (and libOrloNetServer.so)
#   DIR/oem/sinumerik/hmi/VorlaneORLO/cfg/     TVXNC.INI
#   DIR/oem/sinumerik/hmi/cfg/                 gleanix-dialog.conf (screens and softkeys)
#   DIR/siemens/sinumerik/hmi/versions.xml     the HMI's version file
#   DIR/nc/                                    the virtual NC's data (machine.json)
#
# usage: prepare-install.sh BUILD_DIR DIR [--new-machine] [--force] [--plugin FILE]
#   --new-machine  the NC as delivered: no TVX_ definitions activated
#   --force        replace an existing installation (only a folder that is one)
#   --plugin FILE  install FILE as libgleanix.so instead of BUILD_DIR/lib/libgleanix.so
set -euo pipefail

usage() {
  echo "usage: $(basename "$0") BUILD_DIR DIR [--new-machine] [--force] [--plugin FILE]" >&2
  exit 2
}

fail() {
  echo "prepare-install: $*" >&2
  exit 1
}

[ $# -ge 2 ] || usage
build_dir=$1
install_dir=$2
shift 2
new_machine=0
force=0
plugin=
while [ $# -gt 0 ]; do
  case "$1" in
    --new-machine) new_machine=1 ;;
    --force) force=1 ;;
    --plugin) [ $# -ge 2 ] || usage; plugin=$2; shift ;;
    *) usage ;;
  esac
  shift
done

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ -n "$plugin" ] || plugin=$build_dir/lib/libgleanix.so
[ -f "$plugin" ] || fail "the plug-in $plugin does not exist (build first)"

oem_dir=$install_dir/oem/sinumerik/hmi
appl_dir=$oem_dir/VorlaneORLO/appl

if [ -e "$install_dir" ] && [ -n "$(ls -A "$install_dir")" ]; then
  [ "$force" -eq 1 ] || fail "$install_dir exists; use --force to replace it"
  # Only ever delete what is recognisably an installation.
  [ -d "$oem_dir" ] || fail "$install_dir is not an installation; not replacing it"
  rm -rf -- "$install_dir"
fi

mkdir -p "$appl_dir" "$oem_dir/VorlaneORLO/cfg" "$oem_dir/cfg" \
         "$install_dir/siemens/sinumerik/hmi" "$install_dir/nc"

cp "$plugin" "$appl_dir/libgleanix.so"
if [ -f "$build_dir/lib/libOrloNetServer.so" ]; then
  cp "$build_dir/lib/libOrloNetServer.so" "$appl_dir/"
fi
if [ -f "$source_dir/config/TVXNC.INI" ]; then
  cp "$source_dir/config/TVXNC.INI" "$oem_dir/VorlaneORLO/cfg/TVXNC.INI"
fi
cp "$source_dir/config/gleanix-dialog.conf" "$oem_dir/cfg/gleanix-dialog.conf"
if [ -f "$source_dir/config/machine.json" ]; then
  cp "$source_dir/config/machine.json" "$install_dir/nc/machine.json"
fi

cat > "$install_dir/siemens/sinumerik/hmi/versions.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<info>
  <Product>SINUMERIK Operate</Product>
  <Version>V04.95.01.00</Version>
  <Build>04.95.01.00.008</Build>
  <Components>
    <Component name="slgfw" version="04.95.01.00"/>
    <Component name="slhmiutilitieslib" version="04.95.01.00"/>
  </Components>
</info>
XML

# A set-up machine (the default) has the TVX_ definitions activated on its NC; a new
# machine ($new_machine = 1) gets them only when the operator activates UGUD. The
# activation step belongs to the virtual NC's tooling and joins here with it; until
# then both kinds of installation are the same.

echo "prepare-install: installation ready in $install_dir"
