#!/usr/bin/env bash
# A settings folder that is read-only, full, or nearly full (room for part of the
# new file): at quit the program says that the settings were not saved and why,
# leaves the old file as it was, and exits 1.
# With a display, the first request leaves the message up with the program and
# the next one ends it. The folder is a small file system of the test's own,
# mounted in a mount namespace of its own (which needs root).
set -u

if [ -z "${QV_IN_MOUNT_NAMESPACE:-}" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "needs root and mount namespaces to give the program a read-only or full folder"
    exit 77
  fi
  QV_IN_MOUNT_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi

source "$(dirname "$0")/program_test_lib.sh"
cleanup_extra() { umount "$HOME/.config" 2>/dev/null; }

# The state holds a donor, so that the settings take several pages of the disk.
make_small_folder() {
  fresh_home "$1"
  mount -t tmpfs -o size=256k tmpfs "$HOME/.config" || fail "$1: could not mount a small folder"
  python3 "$here/program_state.py" settings morph 0.25 2300 >"$settings"
  cp "$settings" "$work/$1.before"
}

fill_folder() {
  dd if=/dev/zero of="$HOME/.config/filler" bs=4k >/dev/null 2>&1
  [ "$(df --output=avail "$HOME/.config" | tail -n 1)" -eq 0 ] || fail "could not fill the folder"
}

check_case() {
  local kind="$1" mode="$2" name="$1-$2"
  local log="$work/$name.log"
  make_small_folder "$name"
  [ "$kind" = read-only ] && mount -o remount,ro "$HOME/.config"

  if [ "$mode" = display ]; then start "$log"; else start_headless "$log"; fi
  wait_until_ready "$log"
  [ "$kind" = full ] && fill_folder
  # Room for the first 16 kB the framework's file stream writes at once and one
  # page of the rest: the last write is cut short.
  if [ "$kind" = nearly-full ]; then
    fill_folder
    truncate -s -20480 "$HOME/.config/filler"
  fi

  kill -TERM "$app"
  if [ "$mode" = display ]; then
    wait_for_line "$log" 'Settings not saved' || fail "$name: no word of the failed save" "$log"
    kill -0 "$app" 2>/dev/null || fail "$name: the program ended before the message could be read" "$log"
    kill -TERM "$app"
  fi
  wait_for_exit
  [ "$status" -eq 1 ] || fail "$name: exit status $status after a failed save" "$log"

  local reason="the disk is read-only"
  [ "$kind" != read-only ] && reason="the disk is full"
  grep -q "Settings not saved.*$reason" "$log" || fail "$name: the message does not say \"$reason\"" "$log"
  cmp -s "$settings" "$work/$name.before" || fail "$name: the old settings file changed" "$log"
  [ "$(ls "$HOME/.config" | grep -v -e '^QUILLVANE.settings$' -e '^QUILLVANE.settings.lock$' -e '^filler$' -e '^pulse$')" = "" ] \
    || fail "$name: left files behind: $(ls -a "$HOME/.config" | tr "\n" " ")" "$log"
  umount "$HOME/.config"
}

for kind in read-only full nearly-full; do
  for mode in headless display; do
    check_case "$kind" "$mode"
  done
done

echo "a read-only, full or nearly full settings folder: the user is told, the old file stays, exit status 1"
