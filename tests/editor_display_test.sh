#!/usr/bin/env bash
# Runs the tests that need real windows (the inspector's) under an Xvfb of
# their own, on a random display far from :0 (a program without DISPLAY falls
# back to :0, so a server there would capture other tests' headless runs).
# The tests install their own non-fatal X error handler.
set -u
tests="$1"

work=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work"

started=""
for _ in $(seq 5); do
  display=":$((700 + RANDOM % 250))"
  [ -e "/tmp/.X${display#:}-lock" ] && continue
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do
    DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && { started=yes; break; }
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$started" ] && break
  kill "$xvfb" 2>/dev/null
done
if [ -z "$started" ]; then echo "Xvfb did not start"; exit 1; fi
export DISPLAY="$display"

QUILLVANE_DISPLAY_TESTS=1 "$tests" --gtest_filter='EditorInspectorWindow.*'
