#!/usr/bin/env bash
# Runs a command under an Xvfb of its own and returns the command's status.
# Xvfb picks a free display itself and reports it once it accepts clients.
# Tests that must stay headless point DISPLAY at "none" instead (JUCE falls
# back to :0 when DISPLAY is empty). QV_XVFB_SCREEN sets the screen's size and
# depth (default 1280x1024x24).
set -u

number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${QV_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$number_file"' EXIT

for _ in $(seq 100); do
  [ -s "$number_file" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
number=$(head -n 1 "$number_file")
if [ -z "$number" ]; then
  echo "Xvfb did not start"; exit 1
fi

export DISPLAY=":$number"
"$@"
