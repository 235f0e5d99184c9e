#!/usr/bin/env bash
# Installs the built program into a scratch root as a distribution would (prefix /usr), and checks
# that every file lands in its XDG place and passes the desktop's own validators.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

for file in usr/bin/quillo usr/share/applications/local.quillo.Quillo.desktop \
  usr/share/metainfo/local.quillo.Quillo.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/local.quillo.Quillo.svg; do
  [[ -f $root/$file ]] || { echo "not installed: /$file" >&2; exit 1; }
done
[[ -x $root/usr/bin/quillo ]] || { echo "/usr/bin/quillo is not executable" >&2; exit 1; }

desktop-file-validate "$root/usr/share/applications/local.quillo.Quillo.desktop"
# Errors fail; newer appstream (Debian 13's) also exits non-zero for mere advice, such as the
# homepage a project without one cannot name.
if ! report=$(appstreamcli validate --no-net "$root/usr/share/metainfo/local.quillo.Quillo.metainfo.xml" 2>&1) &&
  grep -q '^E:' <<<"$report"; then
  echo "$report" >&2
  exit 1
fi
# The entry starts the installed program by name, and the icon it names is the installed one.
grep -qx 'Exec=quillo' "$root/usr/share/applications/local.quillo.Quillo.desktop"
grep -qx 'Icon=local.quillo.Quillo' "$root/usr/share/applications/local.quillo.Quillo.desktop"
grep -qx 'Terminal=false' "$root/usr/share/applications/local.quillo.Quillo.desktop"
grep -qx 'Exec=quillo --toggle' "$root/usr/share/applications/local.quillo.Quillo.desktop"
echo "installed and valid"
