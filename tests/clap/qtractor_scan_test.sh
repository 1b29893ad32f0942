#!/usr/bin/env bash
# Runs qtractor's headless plug-in scanner on the built plug-in and expects our
# line: 2 audio inputs and 2 outputs, one MIDI input and 20 input parameters.
set -u
plugin="$(realpath "$1")"
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan

if [ ! -x "$scanner" ]; then
  echo "missing $scanner (package qtractor)"; exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

output=$(echo "CLAP:$plugin" | HOME="$work" env -u DISPLAY timeout 60 "$scanner" 2>&1)
echo "$output"

# TYPE|NAME|audio in:out|midi in:out|params in:out|flags|path|index|id
line=$(grep -F '|QUILLVANE|' <<<"$output" | head -n 1)
IFS='|' read -r type name audio midi params _ path _ <<<"$line"

fail=""
[ "$type" = "CLAP" ] || fail="$fail type=$type"
[ "$audio" = "2:2" ] || fail="$fail audio=$audio"
[ "$midi" = "1:0" ] || fail="$fail midi=$midi"
[ "$params" = "20:0" ] || fail="$fail params=$params"
[ "$path" = "$plugin" ] || fail="$fail path=$path"

if [ -n "$fail" ]; then
  echo "unexpected scan:$fail"; exit 1
fi
echo "scanner lists QUILLVANE with 2:2 audio, 1 MIDI input and 20 parameters"
