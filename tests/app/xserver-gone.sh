#!/usr/bin/env bash
# The X server under a running quillo goes away (killed, or the session ended without telling
# it): quillo must end soon with one line on standard error and a non-zero status, and give up
# its bus name, so the next launch starts a panel instead of asking a dead one to show it.
set -u
program=$1
fake_spotify=$2
scratch=$(mktemp -d)
# Qt ends the program with exit() from inside the event loop when its X connection breaks: nothing
# is torn down, so a leak check at that exit (under the sanitizers) would list all that was alive.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$scratch"' EXIT

has_owner() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}

# Starts an X server of this test's own; sets xvfb (its process) and display.
start_x() {
  local file=$scratch/display.$1
  Xvfb -noreset -nolisten tcp -screen 0 1280x800x24 -displayfd 3 3>"$file" >/dev/null 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do [[ -s $file ]] && break; sleep 0.1; done
  [[ -s $file ]] || { echo "Xvfb did not start"; exit 1; }
  display=:$(head -n1 "$file")
}

"$fake_spotify" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do has_owner org.mpris.MediaPlayer2.spotify && break; sleep 0.1; done

start_x first
DISPLAY=$display "$program" >"$scratch/out" 2>"$scratch/err" &
quillo=$!
pids+=("$quillo")
for _ in $(seq 100); do has_owner local.quillo.Quillo && break; sleep 0.1; done
has_owner local.quillo.Quillo || { echo "quillo did not claim its bus name"; cat "$scratch/err"; exit 1; }
sleep 1

started=$(date +%s%N)
kill -KILL "$xvfb"
wait "$xvfb" 2>/dev/null
for _ in $(seq 200); do kill -0 "$quillo" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$quillo" 2>/dev/null; then
  echo "quillo still runs 20 s after its X server went away"
  exit 1
fi
wait "$quillo"
status=$?
echo "quillo ended $(( ($(date +%s%N) - started) / 1000000 )) ms after its X server, with status $status"
echo "its standard error:"
cat "$scratch/err"
failed=0
if ((status == 0)); then
  echo "FAIL: the status says all went well"
  failed=1
fi
if ((status > 128)); then
  echo "FAIL: quillo died of signal $((status - 128)) instead of ending"
  failed=1
fi
# Qt 6.8 goes on to print what Xlib and its thread storage say of the broken connection; the
# first line is Quillo's reason.
if ! head -n1 "$scratch/err" | grep -qi 'display\|X server\|X11'; then
  echo "FAIL: expected a first line naming the display as the reason"
  failed=1
fi
if has_owner local.quillo.Quillo; then
  echo "FAIL: the bus name outlived quillo"
  failed=1
fi
if compgen -G "${XDG_CONFIG_HOME:-$HOME/.config}/Quillo/*.lock" >/dev/null; then
  echo "FAIL: a lock file was left behind"
  failed=1
fi

# The next launch, on a display that works, is a panel of its own rather than a call to the dead one.
start_x second
DISPLAY=$display "$program" >"$scratch/out2" 2>"$scratch/err2" &
next=$!
pids+=("$next")
for _ in $(seq 100); do has_owner local.quillo.Quillo && break; sleep 0.1; done
if ! has_owner local.quillo.Quillo || ! kill -0 "$next" 2>/dev/null; then
  echo "FAIL: the next launch did not start:"
  cat "$scratch/err2"
  failed=1
fi
exit "$failed"
