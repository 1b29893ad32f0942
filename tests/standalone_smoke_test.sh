#!/usr/bin/env bash
# Starts the built program on the display it is given (with_xvfb.sh) with no
# sound card, waits for its window, asks it to terminate with SIGTERM and expects
# a clean exit that wrote the settings file with the processor state; then the
# same without any display.
set -u
program="$1"

work=$(mktemp -d)
trap 'kill "${app:-}" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work"

"$program" >"$work/out.log" 2>&1 &
app=$!

found=""
for _ in $(seq 150); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"QUILLVANE"'; then found=yes; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$found" ]; then
  echo "no QUILLVANE window appeared"; cat "$work/out.log"; exit 1
fi

kill -TERM "$app"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "program did not quit on SIGTERM"; exit 1
fi
wait "$app"; status=$?
if [ "$status" -ne 0 ]; then
  echo "program exited with status $status"; cat "$work/out.log"; exit 1
fi

settings="$HOME/.config/QUILLVANE.settings"
if ! grep -q 'filterState' "$settings" 2>/dev/null; then
  echo "settings file without the processor state: $settings"; exit 1
fi
# Without a display the program runs the audio alone and still quits cleanly.
rm -f "$settings"
( export DISPLAY=none; exec "$program" ) >"$work/headless.log" 2>&1 &
app=$!
sleep 2
kill -TERM "$app" 2>/dev/null
wait "$app"; status=$?
if [ "$status" -ne 0 ] || ! grep -q 'filterState' "$settings" 2>/dev/null; then
  echo "headless run failed (status $status)"; cat "$work/headless.log"; exit 1
fi
echo "program window found, quit cleanly on SIGTERM, state stored; headless run clean too"
