#!/usr/bin/env bash
# Installs the .deb on a clean Debian and lets a metrology client in, as a machine
# builder's acceptance test would:
#
#   1. a minimal Debian bookworm root (mmdebstrap, variant apt) from the Debian sources
#      this machine's apt uses, with the HMI's user and group;
#   2. the .deb installed there with apt, which resolves every dependency from its Depends;
#   3. ldd on every ELF file the package installed: nothing may be missing but the
#      platform's libraries, which come with the HMI;
#   4. the HMI (here gleanix-host with the platform stand-ins and what they link) laid in,
#      ldd again with nothing missing at all, the demo machine added
#      (prepare-install.sh --machine-only) and the host started headless on the installed
#      tree as the HMI's user;
#   5. orlo-cli, from this machine as from the metrology computer, pings it and reads R
#      parameters;
#   6. dpkg --purge, after which nothing of the plug-in's folder is left.
#
# Needs root (mmdebstrap, chroot, mount) and a built tree (./build.sh). Everything goes
# into a temporary folder, removed at the end.
#
# usage: clean-debian-check.sh [BUILD_DIR] [--deb FILE] [--port N]
#   BUILD_DIR   default build/
#   --deb FILE  check FILE instead of the .deb cpack makes from BUILD_DIR
#   --port N    the port the server serves on inside (default: one picked at random)
set -euo pipefail

usage() {
  echo "usage: $(basename "$0") [BUILD_DIR] [--deb FILE] [--port N]" >&2
  exit 2
}

fail() {
  echo "clean-debian-check: FAILED: $*" >&2
  exit 1
}

say() {
  echo "clean-debian-check: $*"
}

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$source_dir/build
deb=
port=$(shuf -i 20000-59999 -n 1)
while [ $# -gt 0 ]; do
  case "$1" in
    --deb) [ $# -ge 2 ] || usage; deb=$(realpath -- "$2"); shift ;;
    --port) [ $# -ge 2 ] || usage; port=$2; shift ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
    -*) usage ;;
    *) build_dir=$(realpath -- "$1") ;;
  esac
  shift
done
[[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || fail "--port needs a number 1..65535"
[ "$(id -u)" -eq 0 ] || fail "needs root (mmdebstrap, chroot, mount)"
for tool in mmdebstrap chroot mount cpack; do
  command -v "$tool" >/dev/null || fail "$tool is missing (./setup.sh installs it)"
done
[ -x "$build_dir/bin/gleanix-host" ] && [ -x "$build_dir/bin/orlo-cli" ] || fail "$build_dir is not built (./build.sh)"

hmi_dir=$(sed -n 's/^GLEANIX_PACKAGE_HMI_DIR:PATH=//p' "$build_dir/CMakeCache.txt")
[ -n "$hmi_dir" ] || fail "$build_dir has no GLEANIX_PACKAGE_HMI_DIR"
appl=$hmi_dir/oem/sinumerik/hmi/VorlaneORLO/appl
ini=$hmi_dir/oem/sinumerik/hmi/VorlaneORLO/cfg/TVXNC.INI
shell_dir=/opt/hmi-shell           # where the HMI's own programs and libraries go
started=$SECONDS

work=$(mktemp -d)
root=$work/root
host_pid=
cleanup() {
  if [ -n "$host_pid" ]; then
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
  if mountpoint -q "$root/proc" 2>/dev/null; then umount "$root/proc"; fi
  rm -rf --one-file-system -- "$work"
}
trap cleanup EXIT

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"
}

package_count() {
  in_root dpkg-query -W -f='${db:Status-Abbrev}\n' | grep -c '^ii'
}

# The package, made from the build by its own packaging rules.
if [ -z "$deb" ]; then
  cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1 \
    || fail "cpack failed: $(cat "$work/cpack.log")"
  deb=$(ls "$work"/deb/gleanix_*.deb)
fi
[ -f "$deb" ] || fail "no package $deb"
say "package $(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"

# Debian's sources as this machine's apt has them; nothing else is asked.
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] && grep -qs 'bookworm' "$file" && grep -qsE '^[^#]*/debian' "$file" && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || fail "no Debian bookworm source in this machine's apt configuration"

say "1. minimal bookworm root from ${sources[*]}"
mmdebstrap --variant=apt --quiet --skip=check/empty bookworm "$root" "${sources[@]}" \
  || fail "mmdebstrap could not make the root"
say "   $(package_count) packages"
in_root groupadd hmi
in_root useradd --gid hmi --no-create-home --home-dir /nonexistent operator

say "2. apt installs the package and what it depends on"
cp -- "$deb" "$root/tmp/"
in_root apt-get update -qq >"$work/apt.log" 2>&1 || fail "apt-get update: $(cat "$work/apt.log")"
in_root apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" >"$work/apt.log" 2>&1 \
  || fail "apt could not install the package: $(tail -20 "$work/apt.log")"
say "   $(package_count) packages"

# The ELF files the package installed, one per line.
installed_elf_files() {
  in_root sh -c 'dpkg -L gleanix | while read -r f; do
    [ -f "$f" ] && [ "$(head -c 4 "$f" | od -An -c | tr -d " ")" = "177ELF" ] && echo "$f"; done'
}
# The "not found" lines of ldd on each of them, as "FILE: LIBRARY".
missing_libraries() {
  local file
  for file in $(installed_elf_files); do
    in_root env LD_LIBRARY_PATH="$shell_dir/lib" ldd "$file" | sed -n "s|^\s*\(\S*\) => not found|$file: \1|p"
  done
}

# The platform's libraries: those of the build that the host and the plug-in link, the
# package's own apart.
libraries_below() {
  LD_LIBRARY_PATH="$build_dir/lib" ldd "$@" | sed -n 's|^\s*\S* => \(/\S*\) .*|\1|p' | sort -u
}
platform_libraries=()
for library in $(libraries_below "$build_dir/bin/gleanix-host" "$build_dir/lib/libgleanix.so" | grep "^$build_dir/lib/"); do
  name=$(basename "$library")
  dpkg-deb -c "$deb" | grep -q "/$name\$" || platform_libraries+=("$name")
done

say "3. ldd on every installed ELF file"
[ -n "$(installed_elf_files)" ] || fail "the package installed no ELF file"
missing=$(missing_libraries | grep -v -E ": ($(IFS='|'; echo "${platform_libraries[*]}" | sed 's/\./\\./g'))\$" || true)
[ -z "$missing" ] || fail "libraries the package does not bring in:
$missing"

say "4. the HMI: gleanix-host, the platform's libraries and the packages they link"
mkdir -p "$root$shell_dir/bin" "$root$shell_dir/lib"
cp -- "$build_dir/bin/gleanix-host" "$root$shell_dir/bin/"
for name in "${platform_libraries[@]}"; do cp -- "$build_dir/lib/$name" "$root$shell_dir/lib/"; done
# The Debian packages that own the given library files. dpkg knows a library by the path
# its package has, which on a merged /usr may be either of /lib and /usr/lib.
owning_packages() {
  local file path
  for file in "$@"; do
    for path in "$file" "$(realpath "$file")"; do
      for path in "$path" "${path#/usr}" "/usr$path"; do
        dpkg-query -S "$path" 2>/dev/null && break 2
      done
    done
  done | sed 's/: .*//; s/, /\n/g' | sed 's/:.*//' | sort -u
}
hmi_packages=$(owning_packages $(libraries_below "$build_dir/bin/gleanix-host" \
  "${platform_libraries[@]/#/$build_dir/lib/}" | grep -v "^$build_dir/"))
in_root apt-get install -y -qq --no-install-recommends $hmi_packages >"$work/apt-hmi.log" 2>&1 \
  || fail "apt could not install the HMI's packages: $(tail -20 "$work/apt-hmi.log")"
say "   $(package_count) packages"
missing=$(missing_libraries)
[ -z "$missing" ] || fail "libraries not found with the HMI in place:
$missing"

"$source_dir/scripts/prepare-install.sh" "$build_dir" "$root$hmi_dir" --machine-only >"$work/prepare.log" 2>&1 \
  || fail "prepare-install.sh --machine-only: $(cat "$work/prepare.log")"
# The machine's files and the HMI's folder (where the host keeps its control socket) are
# the HMI's; the plug-in's tree stays as the package left it.
in_root chown -R operator:hmi "$hmi_dir/nc" "$hmi_dir/vnc" "$hmi_dir/media"
in_root chown operator:hmi "$hmi_dir"
sed -i -e 's/^orlonetserverenable=.*/orlonetserverenable=1/' -e 's/^orlonetserverip=.*/orlonetserverip=127.0.0.1/' \
       -e "s/^orlonetserverport=.*/orlonetserverport=$port/" "$root$ini"

mount -t proc proc "$root/proc"
say "   gleanix-host --headless on $hmi_dir as operator:hmi, serving on 127.0.0.1:$port"
chroot --userspec=operator:hmi "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp \
  LD_LIBRARY_PATH="$shell_dir/lib" "$shell_dir/bin/gleanix-host" --install "$hmi_dir" --headless \
  >"$work/host.log" 2>&1 &
host_pid=$!

say "5. orlo-cli ping and read-r"
cli=("$build_dir/bin/orlo-cli" --server "127.0.0.1:$port" --app-dir "$root$appl")
for _ in $(seq 1 120); do
  kill -0 "$host_pid" 2>/dev/null || fail "gleanix-host ended: $(cat "$work/host.log")"
  if [ -f "$root$appl/orlo/OrloNetServer.token" ] && "${cli[@]}" ping >"$work/ping.log" 2>&1; then
    break
  fi
  sleep 0.5
done
"${cli[@]}" ping >"$work/ping.log" 2>&1 \
  || fail "ping: $(cat "$work/ping.log"); the host: $(cat "$work/host.log"); its log: $(cat "$root$appl/logs/Gleanix.log" 2>/dev/null)"
"${cli[@]}" read-r 0 3 >"$work/read.log" 2>&1 && grep -q 'R2=' "$work/read.log" \
  || fail "read-r: $(cat "$work/read.log")"
say "   $(tr '\n' ' ' <"$work/ping.log")/ $(tr '\n' ' ' <"$work/read.log")"
# The log is written once a second.
for _ in $(seq 1 20); do
  ! grep -qs "Read R variable succeeded" "$root$appl/logs/Gleanix.log" || break
  sleep 0.5
done
grep -qs "Read R variable succeeded" "$root$appl/logs/Gleanix.log" \
  || fail "the plug-in's log, written as operator, has no read-r line"

say "6. dpkg --purge removes the package and what the plug-in wrote at run time"
kill "$host_pid"
wait "$host_pid" 2>/dev/null || true
host_pid=
[ -f "$root$appl/orlo/OrloNetServer.token" ] || fail "the server wrote no token as operator"
in_root dpkg --purge gleanix >"$work/purge.log" 2>&1 || fail "dpkg --purge: $(cat "$work/purge.log")"
left=$(cd "$root$hmi_dir" && find oem/sinumerik/hmi/VorlaneORLO 2>/dev/null || true)
[ -z "$left" ] || fail "left after purge: $left"

say "passed in $((SECONDS - started)) s"
