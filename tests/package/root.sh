# Clean-up for a Debian root that a test script bootstrapped and mounted things into; sourced by
# tests/package/fresh-install.sh and tests/release/run.sh, with $root set to the root's path.

# Processes left inside the root (say, a daemon a package's scripts started) would keep its
# mounts busy; they are ended by their ids.
stop_root_processes() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ $(readlink "$proc/root" 2>/dev/null) == "$root" ]] && kill -KILL "${proc#/proc/}" 2>/dev/null
  done
  return 0
}
# What is mounted inside the root, the script's mounts and debootstrap's, innermost first.
mounted_under_root() {
  awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}
unmount_root() {
  local target
  while read -r target; do
    umount "$target" 2>/dev/null || umount -l "$target" 2>/dev/null || true
  done < <(mounted_under_root)
}
