#!/usr/bin/env bash
# Starts quillo and expects it to be running two seconds later without a word on its output.
set -u
program=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$program" >"$out" 2>&1 &
pid=$!
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "quillo exited early with status $?:"
  cat "$out"
  exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null
if [[ -s $out ]]; then
  echo "quillo printed:"
  cat "$out"
  exit 1
fi
echo "quillo ran for two seconds without output"
