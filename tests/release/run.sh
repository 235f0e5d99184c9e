#!/usr/bin/env bash
# Runs the project's own test command on a freshly bootstrapped Debian release, as a new user of
# that release would: bootstraps SUITE (minbase) from the mirror this machine's apt uses, copies
# the working tree in, and runs scripts/test there as root. scripts/test installs what it needs
# with that release's apt, builds with warnings as errors, checks the formatting, runs every test
# (the real desktops of that release among them) and installs its package on a fresh root of the
# same release. Prints what scripts/test printed; exits with its status.
# Usage: tests/release/run.sh [--prepare] [SUITE] [-- ARGS for scripts/test]
#   SUITE defaults to trixie (Debian 13). --prepare only bootstraps the base and installs the
#   packages the project lists, into the kept root, so that a later run starts from there.
# The bootstrapped root is kept in $QUILLO_RELEASE_CACHE (root's ~/.cache/quillo/release-SUITE by
# default) between runs; delete it to start afresh. QUILLO_DEBIAN_MIRROR overrides the mirror.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)

say() { echo "release: $*"; }
fail() {
  echo "release: FAILED: $*" >&2
  exit 1
}

if [[ ${1:-} != --inside ]]; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo --preserve-env=QUILLO_RELEASE_CACHE,QUILLO_DEBIAN_MIRROR,CI)
  # A mount namespace of its own: whatever is mounted into the root goes with it, even if this
  # script is killed before its own clean-up runs.
  exec "${sudo[@]}" unshare --mount --propagation private "$0" --inside "$@"
fi
shift
prepare=
if [[ ${1:-} == --prepare ]]; then
  prepare=1
  shift
fi
suite=trixie
if [[ $# -gt 0 && $1 != -- ]]; then
  suite=$1
  shift
fi
[[ $suite =~ ^[a-z]+$ ]] || fail "not a Debian suite name: $suite"
[[ ${1:-} == -- ]] && shift

mirror=${QUILLO_DEBIAN_MIRROR:-}
if [[ -z $mirror ]]; then
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    grep -oE 'https?://[A-Za-z0-9._~:/@%+-]+/debian/?( |$)' | head -n1 | tr -d ' ' || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}
mirror=${mirror%/}
[[ $mirror =~ ^https?://[A-Za-z0-9._~:/@%+-]+$ ]] || fail "not a mirror address: $mirror"
security=${mirror%/debian}/debian-security

cache=${QUILLO_RELEASE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillo/release-$suite}
root=$cache/root
mkdir -p "$cache"
cache=$(realpath "$cache")
root=$cache/root

source "$top/tests/package/root.sh"
clean_up() {
  local status=$?
  stop_root_processes
  unmount_root
  exit "$status"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

started=$EPOCHREALTIME
if [[ ! -f $cache/bootstrapped ]]; then
  say "bootstrapping Debian $suite (minbase) from $mirror"
  rm -rf "$root"
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/debootstrap.log" >&2
    fail "debootstrap could not make a Debian $suite root from $mirror"
  }
  touch "$cache/bootstrapped"
fi
printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
  "$mirror" "$suite" "$mirror" "$suite" "$security" "$suite" >"$root/etc/apt/sources.list"
rm -f "$root/etc/apt/sources.list.d/"*.sources "$root/etc/apt/sources.list.d/"*.list
rm -f "$root/etc/resolv.conf"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# No service may start inside the root; dpkg need not sync what it unpacks there.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"

mount_in_root() {
  local target=$root/$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
}
# The root a mount of its own, so that tests inside can make mount namespaces (unshare) there.
mount --bind "$root" "$root"
mount_in_root proc -t proc proc
mount_in_root sys --rbind /sys
mount_in_root dev --rbind /dev
mount_in_root run -t tmpfs -o mode=0755 tmpfs
mount_in_root tmp -t tmpfs -o mode=1777 tmpfs

# The working tree as git sees it (what is tracked and what it does not ignore), fresh each run;
# the builds stay outside it, in the root, so that a kept root builds only what changed. A file
# whose content differs from the last run's copy gets the current time: its own time may be older
# than what the kept build made from the earlier content.
rm -rf "$root/src.new"
mkdir -p "$root/src.new" "$root/src"
(cd "$top" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
  tar --null -T - -cf -) | tar -xf - -C "$root/src.new"
(cd "$root/src.new" && find . -type f -print0) | while IFS= read -r -d '' file; do
  cmp -s "$root/src.new/$file" "$root/src/$file" || touch "$root/src.new/$file"
done
rm -rf "$root/src"
mv "$root/src.new" "$root/src"

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" QUILLO_APT_UNSAFE_IO=1 PYTHONDONTWRITEBYTECODE=1 \
    QUILLO_BUILD_DIR=/build QUILLO_SANITIZE_BUILD_DIR=/build-sanitize "$@"
}
if [[ -n $prepare ]]; then
  say "installing the packages scripts/packages.txt names for $suite"
  in_root /src/scripts/install-deps >"$cache/install.log" 2>&1 || {
    tail -n 40 "$cache/install.log" >&2
    fail "the packages could not be installed on Debian $suite"
  }
  say "Debian $suite ready in $(awk -v from="$started" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.0f", to - from }') s"
  exit 0
fi
say "scripts/test $* on Debian $suite"
status=0
in_root /src/scripts/test "$@" || status=$?
# ctest's summary stays the last line of a run that passed.
((status == 0)) || say "scripts/test on Debian $suite failed with status $status"
exit "$status"
