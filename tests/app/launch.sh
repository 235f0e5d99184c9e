#!/usr/bin/env bash
# Starts quillo beside the fake Spotify and expects it, two seconds later, to be running without
# a word on its output and to have asked Spotify for its status.
set -u
program=$1
fake_spotify=$2
out=$(mktemp)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -f "$out"' EXIT

"$fake_spotify" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.spotify /FakeSpotify \
    local.quillo.FakeSpotify.ClearCalls >/dev/null 2>&1 && break
  sleep 0.1
done

"$program" >"$out" 2>&1 &
pid=$!
pids+=("$pid")
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "quillo exited early with status $?:"
  cat "$out"
  exit 1
fi
calls=$(dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.spotify /FakeSpotify \
  local.quillo.FakeSpotify.Calls)
kill "$pid"
wait "$pid" 2>/dev/null
if [[ -s $out ]]; then
  echo "quillo printed:"
  cat "$out"
  exit 1
fi
if ! grep -q 'GetAll org.mpris.MediaPlayer2.Player' <<<"$calls"; then
  echo "quillo did not ask Spotify for its status; the fake saw: $calls"
  exit 1
fi
echo "quillo ran for two seconds without output and polled Spotify"
