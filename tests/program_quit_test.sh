#!/usr/bin/env bash
# Every way the program is asked to end from outside (SIGTERM, SIGINT, SIGHUP),
# with a display and without: it stores the state it runs with in the settings
# file and exits 0. The state starts as a change made through the settings file
# (one parameter); the program's own full state must replace it.
set -u
source "$(dirname "$0")/program_test_lib.sh"

for mode in display headless; do
  for signal in TERM INT HUP; do
    what="$mode, SIG$signal"
    fresh_home "$mode-$signal"
    write_changed_settings
    log="$work/$mode-$signal.log"
    if [ "$mode" = display ]; then start "$log"; else start_headless "$log"; fi
    wait_until_ready "$log"
    kill "-$signal" "$app"
    wait_for_exit
    [ "$status" -eq 0 ] || fail "$what: exit status $status" "$log"
    settings_hold_change || fail "$what: the settings file does not hold the program's state" "$log"
  done
done

echo "SIGTERM, SIGINT and SIGHUP store the state and exit 0, with a display and without"
