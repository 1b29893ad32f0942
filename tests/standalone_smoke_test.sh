#!/usr/bin/env bash
# Starts the built program on the display it is given (with_xvfb.sh) with no
# sound card, waits until it reports that it is up, asks it to terminate with
# SIGTERM and expects a clean exit that wrote the settings file with the
# processor state and showed its window; then the same without any display, and
# once more with SIGTERM sent while the program is still starting.
#
# Every wait is for a state; the counts only bound how long a broken program
# may take before the test gives up.
set -u
program="$1"

work=$(mktemp -d)
trap 'kill "${app:-}" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work"
settings="$HOME/.config/QUILLVANE.settings"

fail() { echo "$1"; [ -n "${2:-}" ] && cat "$2"; exit 1; }

# Starts the program in the background with its output in $1; sets $app.
start() {
  "$program" >"$1" 2>&1 &
  app=$!
}

wait_until_ready() {
  for _ in $(seq 600); do
    grep -q '^QUILLVANE ready$' "$1" && return 0
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# SIGTERM is caught once the program has installed its handler (bit 15 of the
# caught-signals mask), which it does before anything else. Until the shell's
# child has become the program, the mask is the shell's.
wait_until_sigterm_caught() {
  local binary mask
  binary=$(readlink -f "$program")
  for _ in $(seq 3000); do
    kill -0 "$app" 2>/dev/null || return 1
    if [ "$(readlink "/proc/$app/exe" 2>/dev/null)" = "$binary" ]; then
      mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$app/status" 2>/dev/null)
      [ -n "$mask" ] && (( 0x$mask & 0x4000 )) && return 0
    fi
    sleep 0.01
  done
  return 1
}

# Sends SIGTERM and expects exit status 0 and the state in the settings file.
terminate_cleanly() {
  local log="$1" what="$2"
  kill -TERM "$app"
  for _ in $(seq 600); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "$what: program did not quit on SIGTERM" "$log"
  wait "$app"; local status=$?
  [ "$status" -eq 0 ] || fail "$what: program exited with status $status" "$log"
  grep -q 'filterState' "$settings" 2>/dev/null || fail "$what: settings file without the processor state" "$log"
}

start "$work/out.log"
wait_until_ready "$work/out.log" || fail "the program did not report that it is up" "$work/out.log"
xwininfo -root -tree 2>/dev/null | grep -q '"QUILLVANE"' || fail "no QUILLVANE window" "$work/out.log"
terminate_cleanly "$work/out.log" "with a display"

# Without a display the program runs the audio alone and still quits cleanly.
rm -f "$settings"
( export DISPLAY=none; exec "$program" ) >"$work/headless.log" 2>&1 &
app=$!
wait_until_ready "$work/headless.log" || fail "headless: the program did not report that it is up" "$work/headless.log"
terminate_cleanly "$work/headless.log" "headless"

# A termination request while the program is still starting is not lost.
rm -f "$settings"
start "$work/early.log"
wait_until_sigterm_caught || fail "early: SIGTERM is never caught" "$work/early.log"
terminate_cleanly "$work/early.log" "early"

echo "program up with its window, quit cleanly on SIGTERM, state stored; headless and early requests clean too"
