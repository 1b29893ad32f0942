#!/usr/bin/env bash
# The plug-in file is named Quillvane.clap and exports clap_entry and nothing else.
set -u
plugin="$1"

if [ "$(basename "$plugin")" != "Quillvane.clap" ]; then
  echo "unexpected file name: $(basename "$plugin")"; exit 1
fi

exported=$(nm -D --defined-only "$plugin" | awk '{ print $NF }' | sort)
if [ "$exported" != "clap_entry" ]; then
  echo "exported symbols other than clap_entry:"; echo "$exported" | head -20; exit 1
fi
echo "Quillvane.clap exports clap_entry alone"
