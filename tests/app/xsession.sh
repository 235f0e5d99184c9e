#!/usr/bin/env bash
# Runs a test program on an X server of its own, 1440 x 875 like the figures the tests use, with a
# white root window so that what a window leaves uncovered is plain to see:
#   xsession.sh [--openbox] [--compositor] [--two-monitors] -- program [args...]
# --openbox starts a real window manager (which also binds Alt+Space itself), --compositor a
# compositing manager, --two-monitors makes the screen two 1920 x 1080 monitors side by side
# instead. The program learns what runs through QUILLO_TEST_WM and QUILLO_TEST_COMPOSITOR.
# Everything started here ends with the program.
set -euo pipefail
wm=none compositor=0 size=1440x875 monitors=1
while [[ $1 != -- ]]; do
  case $1 in
  --openbox) wm=openbox ;;
  --compositor) compositor=1 ;;
  --two-monitors) size=3840x1080 monitors=2 ;;
  *) echo "xsession: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
shift

pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_all EXIT
trap 'exit 130' INT TERM

displayfile=$(mktemp)
Xvfb -noreset -nolisten tcp -wr -screen 0 ${size}x24 -displayfd 3 3>"$displayfile" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $displayfile ]] && break; sleep 0.1; done
[[ -s $displayfile ]] || { echo "xsession: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$displayfile")
rm -f "$displayfile"
if [[ $monitors == 2 ]]; then
  # The server's one output becomes the left monitor; the right one has none, as on a desktop
  # that spans two screens with one frame buffer.
  xrandr --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null
  xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null
fi

if [[ $compositor == 1 ]]; then
  xcompmgr >/dev/null 2>&1 &
  pids+=($!)
fi
if [[ $wm == openbox ]]; then
  # A configuration of its own, so no user's or system's menu or autostart comes along.
  config=$(mktemp -d)
  cp /etc/xdg/openbox/rc.xml "$config/rc.xml"
  openbox --config-file "$config/rc.xml" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "xsession: openbox did not start" >&2; exit 1; }
fi
export QUILLO_TEST_WM=$wm QUILLO_TEST_COMPOSITOR=$compositor

status=0
"$@" || status=$?
exit "$status"
