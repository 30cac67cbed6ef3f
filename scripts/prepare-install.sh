#!/usr/bin/env bash
# Prepares an installation folder for gleanix-host, laid out as on a machine:
#
#   DIR/oem/sinumerik/hmi/VorlaneORLO/appl/    libgleanix.so (and libOrloNetServer.so)
#   DIR/oem/sinumerik/hmi/VorlaneORLO/appl/prg/  find_sphere_center.mpf (the find-sphere-center program)
#   DIR/oem/sinumerik/hmi/VorlaneORLO/cfg/     TVXNC.INI
#   DIR/oem/sinumerik/hmi/cfg/                 gleanix-dialog.conf (screens and softkeys)
#   DIR/siemens/sinumerik/hmi/versions.xml     the HMI's version file
#   DIR/nc/                                    the virtual NC's data (machine.json)
#   DIR/siemens/sinumerik/hmi/ico/ico640/      the HMI's images
#   DIR/oem/sinumerik/hmi/cfg/logdrive.json    the logical drives (folders in DIR/media/)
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
# The network server library and its protocol library, which it finds beside itself.
for lib in libOrloNetServer.so libOrloProto.so; do
  if [ -f "$build_dir/lib/$lib" ]; then
    cp "$build_dir/lib/$lib" "$appl_dir/"
  fi
done
if [ -f "$source_dir/config/TVXNC.INI" ]; then
  cp "$source_dir/config/TVXNC.INI" "$oem_dir/VorlaneORLO/cfg/TVXNC.INI"
fi
cp "$source_dir/config/gleanix-dialog.conf" "$oem_dir/cfg/gleanix-dialog.conf"
mkdir -p "$appl_dir/prg"
cp "$source_dir/config/find_sphere_center.mpf" "$appl_dir/prg/find_sphere_center.mpf"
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

# The HMI's images (the file browser's folder and file icons).
mkdir -p "$install_dir/siemens/sinumerik/hmi/ico/ico640"
cp "$source_dir"/operate/slgfwwidget/images/*.png "$install_dir/siemens/sinumerik/hmi/ico/ico640/"

# The logical drives: a USB stick at the operator panel (plugged in; gleanix-ctl
# drive mount|unmount media/usb plugs it in and out) and a network drive. Their
# folders stand for them.
mkdir -p "$install_dir/media/usb" "$install_dir/media/net"
cat > "$oem_dir/cfg/logdrive.json" <<'JSON'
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

echo "prepare-install: installation ready in $install_dir"
