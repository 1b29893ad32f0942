#!/usr/bin/env bash
# The program's audio device goes away and comes back: a JACK server (the
# dummy back end, so no sound card is needed) reached through ALSA's JACK
# bridge, which is the program's default ALSA device in a HOME of its own.
#
# Started with no server, the program runs and says that it has no device; it
# plays once the server starts. When the server dies while playing, it says so
# once, and plays again when the server comes back. Asked to quit right after the
# server died (while the framework's device thread is still blocked), and later,
# it stores the state and exits 0, with a display and without.
set -u

plugin=$(ls /usr/lib/*/alsa-lib/libasound_module_pcm_jack.so 2>/dev/null | head -n 1)
if ! command -v jackd >/dev/null || ! command -v jack_lsp >/dev/null || [ -z "$plugin" ]; then
  echo "needs jackd and ALSA's JACK bridge (scripts/setup.sh installs them)"
  exit 77
fi

source "$(dirname "$0")/program_test_lib.sh"
export JACK_DEFAULT_SERVER="quillvane-test-$$" JACK_NO_START_SERVER=1
jack=""
cleanup_extra() { [ -n "$jack" ] && kill -KILL "$jack" 2>/dev/null; }

use_jack_bridge() {
  cat >"$HOME/.asoundrc" <<'ASOUNDRC'
pcm.!default {
    type jack
    playback_ports { 0 system:playback_1  1 system:playback_2 }
    capture_ports { 0 system:capture_1  1 system:capture_2 }
}
ASOUNDRC
}

start_server() {
  jackd -r -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >>"$work/jack.log" 2>&1 &
  jack=$!
  for _ in $(seq 300); do
    jack_lsp >/dev/null 2>&1 && return 0
    kill -0 "$jack" 2>/dev/null || break
    sleep 0.05
  done
  fail "the JACK server did not start" "$work/jack.log"
}

stop_server() {
  kill -TERM "$jack"; wait "$jack" 2>/dev/null; jack=""
}

wait_until_playing() {
  for _ in $(seq 300); do
    jack_lsp -c 2>/dev/null | grep -q '^ *Quillvane' && return 0
    kill -0 "$app" 2>/dev/null || break
    sleep 0.05
  done
  fail "$1: the program does not play through the server" "$2"
}

count() { grep -c -- "$1" "$2"; }

# Waits until the log holds the line n times.
wait_for_count() {
  local log="$1" pattern="$2" n="$3"
  for _ in $(seq 600); do
    [ "$(count "$pattern" "$log")" -ge "$n" ] && return 0
    kill -0 "$app" 2>/dev/null || break
    sleep 0.05
  done
  return 1
}

# Without a display: missing at start, then lost and back, then quit right after a loss.
fresh_home headless
use_jack_bridge
write_changed_settings
log="$work/headless.log"
start_headless "$log"
wait_until_ready "$log"
grep -q 'No audio device' "$log" || fail "no word of the missing device" "$log"

start_server
wait_for_line "$log" 'audio device runs again' || fail "the program did not open the device when it came" "$log"
wait_until_playing "after the server started" "$log"

stop_server
wait_for_line "$log" 'Audio device lost' || fail "no word of the lost device" "$log"
start_server
wait_for_count "$log" 'audio device runs again' 2 || fail "the program did not open the device again" "$log"
wait_until_playing "after the server came back" "$log"
[ "$(count 'Audio device lost' "$log")" -eq 1 ] || fail "more than one message for one loss" "$log"

stop_server
kill -TERM "$app"
wait_for_exit
[ "$status" -eq 0 ] || fail "quit right after the loss: exit status $status" "$log"
settings_hold_change || fail "quit right after the loss: the state was not stored" "$log"

# With a display: lost while playing, then quit.
fresh_home display
use_jack_bridge
write_changed_settings
log="$work/display.log"
start_server
start "$log"
wait_until_ready "$log"
wait_until_playing "with a display" "$log"
stop_server
wait_for_line "$log" 'Audio device lost' || fail "with a display: no word of the lost device" "$log"
kill -TERM "$app"
wait_for_exit
[ "$status" -eq 0 ] || fail "with a display, quit after the loss: exit status $status" "$log"
settings_hold_change || fail "with a display, quit after the loss: the state was not stored" "$log"

echo "a missing or lost device is told once and opened again; quitting after a loss stores the state and exits 0"
