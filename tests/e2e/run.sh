#!/usr/bin/env bash
# Runs the end-to-end tests in a network and mount namespace of their own: there the Spotify
# service hosts resolve to 127.0.0.1, where the fake services listen, and the fake services'
# certificate is the only authority trusted. Then a private session (scripts/session) with the
# Python script given (the end-to-end tests, or the whole-program benchmarks).
# Usage: run.sh BUILD_DIR SCRIPT [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)

if [[ ${1:-} != --inside ]]; then
  # Root has the rights already; anyone else gets them inside a user namespace of their own.
  user=()
  [[ $(id -u) -eq 0 ]] || user=(--user --map-root-user)
  exec unshare "${user[@]}" --net --mount --propagation private "$0" --inside "$@"
fi
export QUILLO_BUILD_DIR=$2
script=$3
shift 3

ip link set lo up
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillo-e2e.XXXXXX")
trap 'umount /etc/ssl/certs /etc/hosts 2>/dev/null || true; rm -rf "$scratch"' EXIT
cat >"$scratch/hosts" <<'HOSTS'
127.0.0.1 localhost
::1 localhost
127.0.0.1 accounts.spotify.com api.spotify.com i.scdn.co
HOSTS
mount --bind "$scratch/hosts" /etc/hosts
# The tests put the fake services' certificate here once it is made.
mkdir "$scratch/certs"
mount --bind "$scratch/certs" /etc/ssl/certs

status=0
PYTHONPATH=$here "$top/scripts/session" /usr/bin/python3 "$script" "$@" || status=$?
exit "$status"
