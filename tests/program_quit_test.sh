#!/usr/bin/env bash
# Every way the program is asked to end from outside (SIGTERM, SIGINT, SIGHUP,
# and with a display the window's close as a window manager sends it), with a
# display and without: it stores the state it runs with in the settings file
# and exits 0. The state starts as a change made through the settings file
# (one parameter); the program's own full state must replace it.
set -u
source "$(dirname "$0")/program_test_lib.sh"

# Without a window manager, one that knows the names of the close request.
python3 "$here/close_window.py" --hold >"$work/hold.log" 2>&1 &
holder=$!
apps+=("$holder")
wait_for_line "$work/hold.log" '^holding$' "$holder" || fail "could not stand in for a window manager" "$work/hold.log"

close_window() {
  local window
  window=$(xwininfo -root -tree | awk '$2 == "\"QUILLVANE\":" { print $1; exit }')
  [ -n "$window" ] || return 1
  python3 "$here/close_window.py" "$window"
}

for mode in display headless; do
  requests="TERM INT HUP"
  [ "$mode" = display ] && requests="$requests close"
  for request in $requests; do
    what="$mode, $request"
    fresh_home "$mode-$request"
    write_changed_settings
    log="$work/$mode-$request.log"
    if [ "$mode" = display ]; then start "$log"; else start_headless "$log"; fi
    wait_until_ready "$log"
    if [ "$request" = close ]; then
      close_window || fail "$what: no window to close" "$log"
    else
      kill "-$request" "$app"
    fi
    wait_for_exit
    [ "$status" -eq 0 ] || fail "$what: exit status $status" "$log"
    settings_hold_change || fail "$what: the settings file does not hold the program's state" "$log"
  done
done

{ kill "$holder" && wait "$holder"; } 2>/dev/null
echo "SIGTERM, SIGINT, SIGHUP and closing the window store the state and exit 0, with a display and without"
