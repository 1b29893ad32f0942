#!/usr/bin/env bash
# The plug-in file is named Quillvane.clap, exports clap_entry and nothing else,
# and carries its own FFTW: it needs no FFTW library at run time.
set -u
plugin="$1"

if [ "$(basename "$plugin")" != "Quillvane.clap" ]; then
  echo "unexpected file name: $(basename "$plugin")"; exit 1
fi

exported=$(nm -D --defined-only "$plugin" | awk '{ print $NF }' | sort)
if [ "$exported" != "clap_entry" ]; then
  echo "exported symbols other than clap_entry:"; echo "$exported" | head -20; exit 1
fi

needed=$(readelf -d "$plugin" | grep -F '(NEEDED)')
if grep -qi 'fftw' <<<"$needed"; then
  echo "depends on a shared FFTW:"; echo "$needed"; exit 1
fi

# Neither defined nor wanted: no FFTW symbol is seen by the dynamic linker.
if nm -D "$plugin" | grep -qi 'fftw'; then
  echo "FFTW symbols in the dynamic symbol table:"; nm -D "$plugin" | grep -i fftw | head; exit 1
fi
echo "Quillvane.clap exports clap_entry alone and needs no shared FFTW"
