#!/usr/bin/env bash
# Installs Quillo's Debian package on a pristine, minimal Debian of the release this machine runs
# (the package is built for it) and starts it there, proving that the package names everything it
# needs: bootstraps that release (minbase: bookworm for Debian 12, trixie for 13) from the mirror this
# machine's apt uses, lets apt install the package with what it depends on, checks the installed
# desktop entry, icon and AppStream file, starts /usr/bin/quillo on a private X server (no Spotify)
# and expects its panel to be mapped, the program to keep running and to end on SIGTERM; then
# removes the package and checks its files are gone. It does so twice: with the package's Depends
# only (and no session bus), then as apt installs it by default, with its Recommends (and a
# private session bus). Prints what it measured; exits non-zero with the reason on a failure.
# Usage: fresh-install.sh [QUILLO.deb]   (without one, scripts/package builds it)
#        fresh-install.sh --prepare      only bootstraps and caches the Debian base, so that the
#                                        next run starts from it (scripts/test runs this beside
#                                        the build, before the package exists)
# The package is built as the user who runs this; the rest runs as root (through sudo when run
# by anyone else). The bootstrapped base is kept as a tarball in $QUILLO_FRESH_CACHE, by default
# root's ${XDG_CACHE_HOME:-$HOME/.cache}/quillo; delete it there to bootstrap afresh.
# QUILLO_DEBIAN_MIRROR overrides the mirror read from /etc/apt; QUILLO_FRESH_SCREENSHOTS names a
# folder for a screenshot of each round's panel.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
# The release this machine runs, which the package was built for.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ $suite =~ ^[a-z]+$ ]] || suite=bookworm

say() { echo "fresh-install: $*"; }
fail() {
  echo "fresh-install: FAILED: $*" >&2
  exit 1
}
seconds_since() { awk -v from="$1" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.1f", to - from }'; }

if [[ ${1:-} != --inside ]]; then
  [[ $# -le 1 ]] || fail "usage: $0 [--prepare | QUILLO.deb]"
  "$top/scripts/install-deps"
  started=$EPOCHREALTIME
  built=
  if [[ ${1:-} == --prepare ]]; then
    deb=--prepare
  elif [[ $# -eq 1 ]]; then
    deb=$(realpath -e -- "$1") || fail "no such package: $1"
  else
    say "building the package (scripts/package)"
    build=${QUILLO_PACKAGE_DIR:-$top/build-package}
    "$top/scripts/package" >&2
    deb=$(ls -t "$build"/quillo_*.deb | head -n1)
    built=$(seconds_since "$started")
  fi
  # debootstrap, chroot and mounting need root.
  sudo=()
  keep=QUILLO_FRESH_CACHE,QUILLO_DEBIAN_MIRROR,QUILLO_FRESH_SCREENSHOTS
  [[ $(id -u) -eq 0 ]] || sudo=(sudo "--preserve-env=$keep")
  # A mount namespace of its own: whatever is mounted into the Debian root goes with it, even if
  # this script is killed before its own clean-up runs.
  exec "${sudo[@]}" unshare --mount --propagation private "$0" --inside "$deb" "$started" "$built"
fi
deb=$2
started=$3
built=$4

arch=$(dpkg --print-architecture)
prepare=
if [[ $deb == --prepare ]]; then
  prepare=1
else
  [[ -f $deb ]] || fail "no such package: $deb"
  debname=$(basename -- "$deb")
  [[ $debname =~ ^[A-Za-z0-9][A-Za-z0-9.+~_-]*\.deb$ ]] || fail "unexpected package file name: $debname"
  [[ $(dpkg-deb --field "$deb" Package) == quillo ]] || fail "$debname is not the quillo package"
  debarch=$(dpkg-deb --field "$deb" Architecture)
  [[ $debarch == "$arch" || $debarch == all ]] || fail "$debname is for $debarch, this machine is $arch"
fi

# The Debian sources this machine's apt uses for its release, as "URI SUITE COMPONENTS" lines, read
# from both the one-line (.list) and the deb822 (.sources) formats.
host_sources() {
  local lists=() sources=()
  [[ -f /etc/apt/sources.list ]] && lists+=(/etc/apt/sources.list)
  for file in /etc/apt/sources.list.d/*.list; do [[ -f $file ]] && lists+=("$file"); done
  for file in /etc/apt/sources.list.d/*.sources; do [[ -f $file ]] && sources+=("$file"); done
  if [[ ${#lists[@]} -gt 0 ]]; then
    sed -E 's/\[[^]]*\]//' "${lists[@]}" | awk '$1 == "deb" && NF >= 4 {
      line = $2 " " $3; for (i = 4; i <= NF && $i !~ /^#/; i++) line = line " " $i; print line }'
  fi
  if [[ ${#sources[@]} -gt 0 ]]; then
    awk 'function flush(   u, s, i, j, n, m) {
           if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
             n = split(uris, u, " "); m = split(suites, s, " ")
             for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j], components
           }
           types = uris = suites = components = enabled = ""
         }
         FNR == 1 { flush() }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         { field = tolower($1); $1 = ""; sub(/^ +/, "") }
         field == "types:" { types = $0 } field == "uris:" { uris = $0 }
         field == "suites:" { suites = $0 } field == "components:" { components = $0 }
         field == "enabled:" { enabled = $0 }
         END { flush() }' "${sources[@]}"
  fi
}
# Only what looks like a plain mirror address and suite goes into commands and the chroot.
safe_uri='^https?://[A-Za-z0-9._~:/@%+-]+$'
mapfile -t entries < <(host_sources | awk -v suite="$suite" -v uri="$safe_uri" '
  $1 ~ uri && $2 ~ "^" suite "(-updates|-security)?$" {
    line = $1 " " $2; for (i = 3; i <= NF; i++) if ($i ~ /^[a-z0-9-]+$/) line = line " " $i
    print (NF < 3 ? line " main" : line) }' | sort -u)
mirror=${QUILLO_DEBIAN_MIRROR:-}
if [[ -z $mirror ]]; then
  for entry in "${entries[@]}"; do
    read -r uri entry_suite _ <<<"$entry"
    if [[ $entry_suite == "$suite" ]]; then mirror=$uri && break; fi
  done
fi
mirror=${mirror:-http://deb.debian.org/debian}
[[ $mirror =~ $safe_uri ]] || fail "not a mirror address: $mirror"
if [[ ${#entries[@]} -eq 0 || -n ${QUILLO_DEBIAN_MIRROR:-} ]]; then
  entries=("$mirror $suite main" "$mirror $suite-updates main")
fi

cache=${QUILLO_FRESH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillo}
base=$cache/debian-$suite-$arch-minbase.tar.gz
work=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/quillo-fresh.XXXXXX")")
root=$work/root
mkdir "$root"

pids=()
source "$top/tests/package/root.sh"
clean_up() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  stop_root_processes
  unmount_root
  # Never delete through a mount: the root is only removed once nothing is mounted inside it.
  if [[ -n $(mounted_under_root) ]]; then
    echo "fresh-install: still mounted, leaving $work in place:" >&2
    mounted_under_root >&2
    status=1
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
mount_in_root() {
  local target=$root/$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
}

# 1. A pristine Debian, bootstrapped once and then unpacked from the cache.
if [[ -n $prepare && -f $base ]]; then
  say "the Debian $suite base is cached in $base"
  exit 0
fi
step=$EPOCHREALTIME
if [[ -f $base ]]; then
  say "unpacking the cached Debian $suite base ($base)"
  tar --numeric-owner -xzf "$base" -C "$root" || fail "cannot unpack $base; delete it to bootstrap afresh"
  base_how="unpacked from the cache"
else
  say "bootstrapping Debian $suite ($arch, minbase) from $mirror"
  include=()
  [[ $mirror == https:* ]] && include=(--include=ca-certificates)
  debootstrap --variant=minbase --arch="$arch" "${include[@]}" "$suite" "$root" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || {
    tail -n 20 "$work/debootstrap.log" >&2
    fail "debootstrap could not make a Debian $suite root from $mirror"
  }
  rm -rf "$root"/var/lib/apt/lists/* "$root"/var/cache/apt/archives/*.deb
  mkdir -p "$cache"
  tar --numeric-owner -czf "$base.part" -C "$root" .
  mv "$base.part" "$base"
  base_how="bootstrapped and cached in $base"
fi
base_seconds=$(seconds_since "$step")
if [[ -n $prepare ]]; then
  say "Debian $suite base $base_how in $base_seconds s"
  exit 0
fi

# The machine's own sources and name servers; no service may start in a chroot.
printf 'deb %s\n' "${entries[@]}" >"$root/etc/apt/sources.list"
rm -f "$root/etc/apt/sources.list.d/"*.sources "$root/etc/apt/sources.list.d/"*.list
rm -f "$root/etc/resolv.conf"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
# The root is thrown away afterwards: dpkg need not sync every file it unpacks.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
chmod 0755 "$root/usr/sbin/policy-rc.d"

mount_in_root proc -t proc proc
mount_in_root sys -t sysfs -o ro sysfs
mount_in_root dev --rbind /dev

say "apt-get update"
in_root apt-get update -q >"$work/update.log" 2>&1 || {
  cat "$work/update.log" >&2
  fail "apt in the chroot cannot reach the mirror (${entries[*]})"
}
cp "$deb" "$root/tmp/$debname"
chmod 0644 "$root/tmp/$debname"

# Quillo runs as an ordinary user, on an X server of this script's whose socket the chroot sees.
in_root useradd --create-home --shell /bin/sh quillo-user
uid=$(in_root id -u quillo-user)
gid=$(in_root id -g quillo-user)
install -d -m 0700 -o "$uid" -g "$gid" "$root/run/user/$uid"
displayfile=$work/display
Xvfb -noreset -nolisten tcp -screen 0 1920x1080x24 -displayfd 3 3>"$displayfile" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $displayfile ]] && break; sleep 0.1; done
[[ -s $displayfile ]] || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$displayfile")
mount_in_root tmp/.X11-unix --bind -r /tmp/.X11-unix

installed_files=(/usr/bin/quillo /usr/share/applications/local.quillo.Quillo.desktop
  /usr/share/icons/hicolor/scalable/apps/local.quillo.Quillo.svg
  /usr/share/metainfo/local.quillo.Quillo.metainfo.xml)
packages() {
  in_root dpkg-query -W -f '${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 == "ii" { print $2 }' | sort
}
show_log() {
  if [[ -s $1 ]]; then
    echo "$2" >&2
    cat "$1" >&2
  fi
}

# Lets apt install the package (with the apt-get options given) and everything it needs, checks
# what it installed, starts and ends the program, then removes it all again. Sets the round's
# figures in round_summary. The first two arguments name the round, in a word and in a few.
install_round() {
  local tag=$1 name=$2 step before added newly download added_kib quillo_kib status file missing
  shift 2
  say "$name: apt-get install -y${*:+ $*} ./$debname"
  before=$(packages)
  step=$EPOCHREALTIME
  in_root DEBIAN_FRONTEND=noninteractive env --chdir=/tmp apt-get install -y -q "$@" "./$debname" \
    >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    fail "$name: apt-get could not install $debname"
  }
  install_seconds=$(seconds_since "$step")
  status=$(in_root dpkg-query -W -f '${Status}' quillo 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || fail "$name: quillo is not installed after apt-get install ($status)"
  in_root apt-get check -q >"$work/check.log" 2>&1 || {
    cat "$work/check.log" >&2
    fail "$name: apt-get check finds broken dependencies"
  }
  newly=$(sed -nE 's/.* ([0-9]+) newly installed.*/\1/p' "$work/install.log")
  # "Need to get 38.4 MB/118 MB of archives": what is downloaded / what was needed.
  download=$(sed -nE 's|^Need to get ([^/]+)/(.+) of archives.*|\2 needed, \1 downloaded|p
    s|^Need to get ([^/]+) of archives.*|\1 needed and downloaded|p' "$work/install.log")
  mapfile -t added < <(comm -13 <(echo "$before") <(packages))
  added_kib=$(in_root dpkg-query -W -f '${Installed-Size}\n' "${added[@]}" | awk '{ sum += $1 } END { print sum }')
  quillo_kib=$(in_root dpkg-query -W -f '${Installed-Size}' quillo)

  for file in "${installed_files[@]}"; do
    in_root test -f "$file" || fail "$name: the package did not install $file"
  done
  in_root test -x /usr/bin/quillo || fail "$name: /usr/bin/quillo is not executable"
  missing=$(in_root ldd /usr/bin/quillo | grep 'not found' || true)
  [[ -z $missing ]] || fail "$name: libraries of /usr/bin/quillo not installed: $missing"

  launch "$tag" "$name"

  in_root DEBIAN_FRONTEND=noninteractive apt-get remove -y -q quillo >"$work/remove.log" 2>&1 || {
    cat "$work/remove.log" >&2
    fail "$name: apt-get remove quillo failed"
  }
  for file in "${installed_files[@]}"; do
    ! in_root test -e "$file" || fail "$name: $file is still there after apt-get remove"
  done
  # Back to the bare base for the next round. apt keeps by default what a package of the base
  # merely recommends or suggests once something brought it (Debian 13's libc6 recommends libidn2-0,
  # which the package's libraries need); here everything the package brought must go.
  in_root DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q \
    -o APT::AutoRemove::RecommendsImportant=false -o APT::AutoRemove::SuggestsImportant=false \
    >"$work/autoremove.log" 2>&1 || {
    cat "$work/autoremove.log" >&2
    fail "$name: apt-get autoremove failed"
  }
  after=$(packages)
  gone=$(comm -23 <(echo "$before") <(echo "$after") | xargs)
  [[ -z $gone ]] || fail "$name: removing the package took packages of the base with it: $gone"
  # apt never removes a protected package it installed (Debian 13's systemd-sysv, which the
  # Recommends bring), nor what that needs, nor a package of the base's now fulfilled
  # alternatives: what stays must be needed by something installed.
  while read -r left; do
    [[ -n $left ]] || continue
    [[ $(in_root dpkg-query -W -f '${Protected}' "$left") == yes ]] && continue
    in_root apt-cache rdepends --installed --no-recommends --no-suggests "${left%%:*}" | tail -n +3 |
      grep -qvx "[ |]*${left%%:*}" ||
      fail "$name: apt-get autoremove left $left behind, which nothing installed needs"
  done < <(comm -13 <(echo "$before") <(echo "$after"))

  round_summary=$(
    cat <<ROUND
$name
  apt-get install      ${install_seconds} s, ${newly:-?} packages newly installed (quillo and $((${newly:-1} - 1)) more)
  archives             ${download:-nothing downloaded}
  installed size       quillo $quillo_kib KiB; with what came along $((added_kib / 1024)) MiB
  panel mapped         ${window_seconds} s after start, $bus
  5 s later            still running; ended on SIGTERM (status $ended)
  apt-get remove       program, desktop entry, icon and AppStream file gone
ROUND
  )
}

# Starts /usr/bin/quillo in the chroot, expects its panel to be mapped and to stay, and SIGTERM to
# end it. Without the bus daemon installed Quillo runs with no session bus, as it must be able
# to, and must then print nothing; with it, it gets a private session bus.
launch() {
  local tag=$1 name=$2 launched quillo window step shot
  local runner=()
  bus="no session bus"
  if in_root test -x /usr/bin/dbus-run-session; then
    runner=(dbus-run-session --)
    bus="private session bus"
  fi
  say "$name: starting /usr/bin/quillo on $DISPLAY, $bus"
  step=$EPOCHREALTIME
  chroot --userspec="$uid:$gid" "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
    HOME=/home/quillo-user USER=quillo-user XDG_RUNTIME_DIR="/run/user/$uid" DISPLAY="$DISPLAY" \
    "${runner[@]}" /usr/bin/quillo >"$work/quillo.log" 2>&1 &
  launched=$!
  pids+=("$launched")
  quillo=$launched
  if [[ ${#runner[@]} -gt 0 ]]; then
    quillo=
    for _ in $(seq 50); do
      quillo=$(pgrep -P "$launched" -x quillo || true)
      [[ -n $quillo ]] && break
      sleep 0.1
    done
    [[ -n $quillo ]] || fail "$name: dbus-run-session did not start quillo"
  fi

  window=
  for _ in $(seq 200); do
    kill -0 "$quillo" 2>/dev/null || break
    window=$(xdotool search --onlyvisible --name '^Spotify Quillo$' 2>/dev/null | head -n1 || true)
    [[ -n $window ]] && break
    sleep 0.1
  done
  if [[ -z $window ]]; then
    show_log "$work/quillo.log" "quillo printed:"
    kill -0 "$quillo" 2>/dev/null || fail "$name: quillo exited before showing its panel"
    xwininfo -root -tree >&2 || true
    fail "$name: no window titled \"Spotify Quillo\" was mapped within 20 s"
  fi
  window_seconds=$(seconds_since "$step")

  sleep 5
  if ! kill -0 "$quillo" 2>/dev/null; then
    show_log "$work/quillo.log" "quillo printed:"
    fail "$name: quillo did not keep running for 5 s after showing its panel"
  fi
  xwininfo -id "$window" | grep -q 'Map State: IsViewable' || fail "$name: the panel is not mapped any more after 5 s"
  if [[ -n ${QUILLO_FRESH_SCREENSHOTS:-} ]]; then
    shot=$QUILLO_FRESH_SCREENSHOTS/$tag.png
    mkdir -p "$QUILLO_FRESH_SCREENSHOTS"
    import -window root "$shot"
    say "$name: screenshot in $shot"
  fi

  # SIGTERM ends it, by the signal or by quitting, and nothing else.
  kill -TERM "$quillo"
  for _ in $(seq 100); do
    kill -0 "$quillo" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$quillo" 2>/dev/null && fail "$name: quillo was still running 10 s after SIGTERM"
  ended=0
  wait "$launched" || ended=$?
  unset 'pids[-1]'
  if [[ $ended -ne 0 && $ended -ne 143 ]]; then
    show_log "$work/quillo.log" "quillo printed:"
    fail "$name: quillo ended with status $ended after SIGTERM"
  fi
  if [[ ${#runner[@]} -eq 0 && -s $work/quillo.log ]]; then
    show_log "$work/quillo.log" "quillo printed:"
    fail "$name: quillo printed warnings (above)"
  fi
}

# Only what the package depends on, so that nothing a recommended package brings along can stand
# in for a missing dependency; then as apt installs it by default, with what it recommends.
install_round depends "Depends only (--no-install-recommends)" --no-install-recommends
depends_summary=$round_summary
install_round recommends "With Recommends (apt's default)"
recommends_summary=$round_summary

deb_bytes=$(stat -c %s "$deb")
cat <<SUMMARY
fresh-install: passed on Debian $suite ($mirror)
package                $debname, $((deb_bytes / 1024)) KiB${built:+, built in $built s}
base system            ${base_seconds} s ($base_how)
$depends_summary
$recommends_summary
total                  $(seconds_since "$started") s
SUMMARY
