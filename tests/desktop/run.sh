#!/usr/bin/env bash
# Runs one real-desktop test on a session bus of its own, the one that desktop has: the tests'
# services plus the machine's desktop portal and its back end for that desktop
# (bus/DESKTOP/session.conf). HOME and the XDG folders are fresh, so every run starts as a first
# launch. What the bus and the services it starts print goes to a log that the test shows when it
# fails. Usage: run.sh [--unprivileged] BUILD_DIR kde|gnome|x11 SCRIPT [ARGS...]
#
# --unprivileged: for a desktop that refuses to run as root (sway). Run as root, the whole session
# (bus, desktop, Quillo, the test) then runs as the user nobody, from a copy of what it reads, so
# that it reaches everything wherever the tree lies; the screenshots come back into the build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ ${1:-} == --unprivileged ]]; then
  shift
  if ((EUID == 0)); then
    build=$1
    stage=$(mktemp -d "${TMPDIR:-/tmp}/quillo-unprivileged.XXXXXX")
    trap 'rm -rf "$stage"' EXIT
    trap 'exit 130' INT TERM
    mkdir -p "$stage/tests" "$stage/build/src" "$stage/build/tests/desktop" \
      "$stage/build/tests/fixtures/spotify"
    cp -r "$here" "$here/../bus" "$here/../e2e" "$stage/tests/"
    cp "$build/src/quillo" "$stage/build/src/"
    cp "$build/tests/fixtures/spotify/fake-spotify" "$stage/build/tests/fixtures/spotify/"
    chown -R nobody:nogroup "$stage"
    status=0
    TMPDIR=$stage setpriv --reuid=nobody --regid=nogroup --clear-groups \
      "$stage/tests/desktop/run.sh" "$stage/build" "${@:2}" || status=$?
    cp "$stage"/build/tests/desktop/*.png "$build/tests/desktop/" 2>/dev/null || true
    exit "$status"
  fi
fi
export QUILLO_BUILD_DIR=$1
bus=$here/bus/$2/session.conf
script=$here/$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillo-desktop.XXXXXX")
daemon=
stop() {
  [[ -z $daemon ]] || { kill "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null; } || true
  rm -rf "$scratch"
}
trap stop EXIT
trap 'exit 130' INT TERM
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# The desktop under test brings its own displays; nothing of the session around it may leak in.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER QT_QPA_PLATFORM
unset XDG_CURRENT_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION

export QUILLO_DESKTOP_BUS_LOG=$scratch/bus.log
address=$scratch/bus-address
dbus-daemon --config-file="$bus" --nofork --print-address=3 3>"$address" 2>"$QUILLO_DESKTOP_BUS_LOG" &
daemon=$!
for _ in $(seq 100); do [[ -s $address ]] && break; sleep 0.1; done
[[ -s $address ]] || { echo "run.sh: the session bus did not start" >&2; cat "$QUILLO_DESKTOP_BUS_LOG" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$address")

status=0
PYTHONPATH=$here:$here/../e2e /usr/bin/python3 "$script" "${@:4}" || status=$?
exit "$status"
