#!/usr/bin/env bash
# Runs one real-desktop test on a session bus of its own, the one that desktop has: the tests'
# services plus the machine's desktop portal and its back end for that desktop
# (bus/DESKTOP/session.conf). HOME and the XDG folders are fresh, so every run starts as a first
# launch. What the bus and the services it starts print goes to a log that the test shows when it
# fails. Usage: run.sh BUILD_DIR kde|gnome|x11 SCRIPT [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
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
