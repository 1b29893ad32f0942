#!/usr/bin/env bash
# Runs the tests that need real windows (the inspector's, and the framework's own
# file dialog box) under an Xvfb of their own. The tests install their own
# non-fatal X error handler.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work"
QUILLVANE_DISPLAY_TESTS=1 "$(dirname "$0")/with_xvfb.sh" "$1" --gtest_filter='EditorInspectorWindow.*:Dialogs/DialogWindow.*'
