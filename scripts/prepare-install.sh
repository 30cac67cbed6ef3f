#!/usr/bin/env bash
# Prepares an installation folder for gleanix-host, laid out as on a machine: the
# plug-in's installation (`cmake --install BUILD_DIR --prefix DIR`, whose rules in
# cmake/GleanixInstall.cmake are the one description of its layout), then the demo
# machine, what the HMI and the machine bring that the plug-in's installation does not:
#
#   DIR/siemens/sinumerik/hmi/versions.xml     the HMI's version file
#   DIR/oem/sinumerik/hmi/cfg/logdrive.json    the logical drives (folders in DIR/media/)
#   DIR/nc/machine.json                        the virtual NC's machine model; it keeps its data in DIR/vnc/
#
# usage: prepare-install.sh BUILD_DIR DIR [--new-machine] [--force] [--plugin FILE] [--machine-only]
#   --new-machine   the NC as delivered: no TVX_ definitions activated
#   --force         replace an existing installation (only a folder that is one)
#   --plugin FILE   install FILE as libgleanix.so instead of BUILD_DIR/lib/libgleanix.so
#   --machine-only  add only the demo machine to DIR, made with cmake --install
set -euo pipefail

usage() {
  echo "usage: $(basename "$0") BUILD_DIR DIR [--new-machine] [--force] [--plugin FILE] [--machine-only]" >&2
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
machine_only=0
plugin_option=
while [ $# -gt 0 ]; do
  case "$1" in
    --new-machine) new_machine=1 ;;
    --force) force=1 ;;
    --machine-only) machine_only=1 ;;
    --plugin) [ $# -ge 2 ] || usage; plugin_option=$2; shift ;;
    *) usage ;;
  esac
  shift
done
# Adding the machine installs nothing and replaces nothing.
[ "$machine_only" -eq 0 ] || { [ "$force" -eq 0 ] && [ -z "$plugin_option" ]; } || usage

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
plugin=${plugin_option:-$build_dir/lib/libgleanix.so}
[ -f "$plugin" ] || fail "the plug-in $plugin does not exist (build first)"
[ -f "$build_dir/cmake_install.cmake" ] || fail "$build_dir is not a configured build folder (build first)"

# The folders' names, as the build wrote them from cmake/GleanixLayout.cmake.
layout=$build_dir/layout/gleanix-layout.sh
[ -f "$layout" ] || fail "$layout does not exist (build first)"
# shellcheck source=/dev/null
. "$layout"
oem_dir=$install_dir/$layout_oem_dir
appl_dir=$install_dir/$layout_appl_dir
hmi_dir=$install_dir/$layout_hmi_dir
hmi_cfg_dir=$install_dir/$layout_hmi_cfg_dir

# Adds the demo machine to the plug-in's installation in $install_dir.
add_demo_machine() {
  [ -f "$appl_dir/libgleanix.so" ] \
    || fail "$install_dir is not an installation (cmake --install BUILD_DIR --prefix $install_dir first)"
  # A machine's NC data is never overwritten: it may be all an operator has.
  [ ! -e "$install_dir/nc" ] && [ ! -e "$install_dir/vnc" ] || fail "$install_dir already has a machine"

  mkdir -p "$hmi_dir" "$install_dir/nc" "$hmi_cfg_dir"
  cp "$source_dir/config/machine.json" "$install_dir/nc/machine.json"

  cat > "$hmi_dir/versions.xml" <<'XML'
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

  # The logical drives: a USB stick at the operator panel (plugged in; gleanix-ctl
  # drive mount|unmount media/usb plugs it in and out) and a network drive. Their
  # folders stand for them.
  mkdir -p "$install_dir/media/usb" "$install_dir/media/net"
  cat > "$hmi_cfg_dir/logdrive.json" <<'JSON'
{
  "drives": [
    {"displayText": "SL_PM_SK_LOCAL_TCU_USB", "symbolicName": "USB", "path": "media/usb", "kind": "tcu"},
    {"displayText": "Network reports", "symbolicName": "NET1", "path": "media/net", "kind": "net", "netType": "smb"}
  ]
}
JSON

  # A set-up machine (the default) has the TVX_ definitions activated on its NC, made
  # the way the operator's UGUD screen makes them; a new machine (--new-machine) gets
  # them only when the operator activates UGUD on the settings screen.
  if [ "$new_machine" -eq 0 ]; then
    prepare_nc=$build_dir/bin/gleanix-prepare-nc
    if [ -x "$prepare_nc" ]; then
      "$prepare_nc" --install "$install_dir" || fail "cannot activate the TVX_ definitions on the NC"
    else
      echo "prepare-install: $prepare_nc is not built; the NC is left as a new machine" >&2
    fi
  fi
}

if [ "$machine_only" -eq 1 ]; then
  add_demo_machine
  echo "prepare-install: demo machine added to $install_dir"
  exit 0
fi

if [ -e "$install_dir" ] && [ -n "$(ls -A "$install_dir")" ]; then
  [ "$force" -eq 1 ] || fail "$install_dir exists; use --force to replace it"
  # Only ever delete what is recognisably an installation.
  [ -d "$oem_dir" ] || fail "$install_dir is not an installation; not replacing it"
  rm -rf -- "$install_dir"
fi

# The plug-in's installation, by the build's own install rules, then the demo machine.
if ! output=$(cmake --install "$build_dir" --prefix "$(realpath -m -- "$install_dir")" 2>&1); then
  fail "cmake --install $build_dir failed: $output"
fi
[ -z "$plugin_option" ] || cp "$plugin_option" "$appl_dir/libgleanix.so"
add_demo_machine

echo "prepare-install: installation ready in $install_dir"
