#!/usr/bin/env bash
# Reports the CPU share of the program with its panel open, under an Xvfb of its
# own, at three panel sizes and in three cases:
#   idle    no sound card: nothing changes on the panel;
#   audio   sound running through a JACK server with its dummy driver (timed like
#           a sound card), the effect not engaged;
#   moving  the same with clicks at the input, a donor recorded from them with the
#           REC footswitch, and the effect engaged: the spectrum moves.
# The share is of one core, from the program's user and system time in
# /proc/<pid>/stat over a number of seconds (default 10) after a settling time.
#
#   scripts/measure_panel_cpu.sh [program] [seconds]
#
# Needs Xvfb, xdotool and jackd2 (scripts/setup.sh installs them). A figure, not a test.
# With QV_MEASURE_SNAPSHOTS set to a folder, the window of each case is written
# there as an X window dump (xwd, from x11-apps) after its measurement.
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/deliverables/Quillvane_artefacts/Release/Standalone/Quillvane}
seconds=${2:-10}
program=$(readlink -f "$program")

if [ -z "${QV_MEASURE_INNER:-}" ]; then
  QV_MEASURE_INNER=1 QV_XVFB_SCREEN=1600x1200x24 exec "$here/../tests/with_xvfb.sh" "$0" "$program" "$seconds"
fi

ticks=$(getconf CLK_TCK)
work=$(mktemp -d)
trap 'kill ${app:-} ${jack:-} ${metro:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Settings that open the default sound device (ALSA, routed to JACK below) with
# the input on or muted.
write_settings() {
  mkdir -p "$HOME/.config"
  local setup='&lt;?xml version=&quot;1.0&quot; encoding=&quot;UTF-8&quot;?&gt;&#10;&#10;&lt;DEVICESETUP deviceType=&quot;ALSA&quot; audioOutputDeviceName=&quot;default&quot; audioInputDeviceName=&quot;default&quot; audioDeviceRate=&quot;44100.0&quot; audioDeviceBufferSize=&quot;512&quot;/&gt;'
  cat >"$HOME/.config/QUILLVANE.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup" val="$setup"/>
  <VALUE name="shouldMuteInput" val="$1"/>
</PROPERTIES>
XML
  cat >"$HOME/.asoundrc" <<'ALSA'
pcm.!default {
  type plug
  slave.pcm { type jack
              playback_ports { 0 system:playback_1 1 system:playback_2 }
              capture_ports { 0 system:capture_1 1 system:capture_2 } }
}
ALSA
}

start_jack() {
  export JACK_DEFAULT_SERVER="quillvane-measure-$$"
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 512 >"$work/jackd.log" 2>&1 &
  jack=$!
  for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "jackd did not start"; cat "$work/jackd.log"; exit 1
}

stop_all() {
  kill ${app:-} 2>/dev/null; wait ${app:-} 2>/dev/null
  [ -n "${metro:-}" ] && { kill "$metro" 2>/dev/null; wait "$metro" 2>/dev/null; }
  [ -n "${jack:-}" ] && { kill "$jack" 2>/dev/null; wait "$jack" 2>/dev/null; }
  app= metro= jack=
}

# Starts the program and sets $app and $window, the editor's window.
start_program() {
  "$program" >"$work/program.log" 2>&1 &
  app=$!
  for _ in $(seq 300); do grep -q '^QUILLVANE ready$' "$work/program.log" && break; sleep 0.1; done
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$app" --onlyvisible 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window"; cat "$work/program.log"; exit 1; }
}

# Gives the editor the size asked for; the window adds its title bar, borders and
# the muted-input notice around it (measured from the default 540 x 600 editor).
# Sets $left and $top, the editor's origin inside the window.
size_editor() {
  local width height
  width=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
  height=$(xwininfo -id "$window" | awk '/Height:/ { print $2 }')
  local extraW=$((width - 540)) extraH=$((height - 600))
  left=$((extraW / 2))
  top=$((extraH - extraW / 2))
  xdotool windowmove "$window" 0 0 windowsize "$window" $(($1 + extraW)) $(($2 + extraH))
  for _ in $(seq 50); do
    [ "$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')" = $(($1 + extraW)) ] && break
    sleep 0.1
  done
}

measure() {
  sleep 3   # settling: the first paints and the device start are not the panel's steady cost
  local before after
  before=$(cpu_ticks "$app")
  sleep "$seconds"
  after=$(cpu_ticks "$app")
  awk -v t=$((after - before)) -v s="$seconds" -v hz="$ticks" 'BEGIN { printf "%5.1f %%", 100 * t / (s * hz) }'
  if [ -n "${QV_MEASURE_SNAPSHOTS:-}" ]; then
    mkdir -p "$QV_MEASURE_SNAPSHOTS"
    xwd -silent -id "$window" -out "$QV_MEASURE_SNAPSHOTS/$1.xwd"
  fi
}

printf "%-10s %-8s %s\n" size case "CPU share of one core"
for size in 420x480 540x600 900x1000; do
  w=${size%x*} h=${size#*x}

  export HOME="$work/home-idle-$size"
  mkdir -p "$HOME"
  start_program
  size_editor "$w" "$h"
  printf "%-10s %-8s %s\n" "$size" idle "$(measure "$size-idle")"
  stop_all

  export HOME="$work/home-audio-$size"
  write_settings 1
  start_jack
  start_program
  size_editor "$w" "$h"
  printf "%-10s %-8s %s\n" "$size" audio "$(measure "$size-audio")"
  stop_all

  # Clicks at the input, recorded as a donor (REC pressed, released after a second);
  # the end of the recording engages the effect.
  export HOME="$work/home-moving-$size"
  write_settings 0
  start_jack
  jack_metro -n metro -b 400 >/dev/null 2>&1 &
  metro=$!
  start_program
  size_editor "$w" "$h"
  for _ in $(seq 50); do
    ports=$(jack_lsp | grep -E '^Quillvane\..*:in_00[01]$')
    [ -n "$ports" ] && break
    sleep 0.1
  done
  for port in $ports; do jack_connect metro:120_bpm "$port" 2>/dev/null || jack_connect "$(jack_lsp | grep '^metro:' | head -n 1)" "$port"; done
  # REC's centre: a fifth of the width across, in the footswitch row.
  footswitchY=$(( h * 1133 / 10000 + h * 6 / 100 + h * 133 / 1000 + h * 175 / 1000 + h * 15 / 100 + h * 3 / 100 ))
  footswitchSide=$(( (h * 118 / 1000) < (w * 13 / 100) ? h * 118 / 1000 : w * 13 / 100 ))
  xdotool mousemove --window "$window" $((left + w / 5)) $((top + footswitchY + footswitchSide / 2)) click 1
  sleep 1.2
  xdotool click 1
  printf "%-10s %-8s %s\n" "$size" moving "$(measure "$size-moving")"
  stop_all
done
