#!/usr/bin/env bash
# Runs the tests that need real windows (the inspector's) under an Xvfb of
# their own. Xvfb picks a free display itself. X errors go to JUCE's own
# non-fatal error handler, installed when it opens the display.
set -u
tests="$1"

work=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
if [ ! -s "$work/display" ]; then echo "Xvfb did not start"; exit 1; fi
export DISPLAY=":$(head -n1 "$work/display")"

QUILLVANE_DISPLAY_TESTS=1 "$tests" --gtest_filter='EditorInspectorWindow.*'
