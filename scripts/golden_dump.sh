#!/usr/bin/env bash
# Compares the golden dump (tests/golden/GoldenDump.cpp: one hash per scenario of
# the processor's audio, display data and playhead) of two builds.
#
#   scripts/golden_dump.sh                 this worktree against tests/golden/reference.txt
#   scripts/golden_dump.sh REV             this worktree against revision REV
#   scripts/golden_dump.sh REV1 REV2       revision REV1 against revision REV2
#
# A revision is built in a temporary worktree of its own under build-golden/; this worktree is built in
# BUILD_DIR (default build). Each revision runs its own dump program, so the two
# must hold the same scenarios. Exits 1 and prints the differing lines when any
# hash differs.
set -euo pipefail

root=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-3}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
# Inside the worktree (ignored as a build folder), so a shared compiler cache
# with a base folder above it finds what the worktree's own build compiled.
mkdir -p "$root/build-golden"
scratch=$(mktemp -d "$root/build-golden/run.XXXXXX")
trap 'for tree in "$scratch"/tree-*; do [ -d "$tree" ] && git -C "$root" worktree remove --force "$tree"; done; rm -rf "$scratch"' EXIT

dump_of_build() {   # source dir, build dir, output file
    local log="$scratch/build.log"
    if ! { cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release && cmake --build "$2" --target QuillvaneGoldenDump -j "$jobs"; } > "$log" 2>&1; then
        tail -40 "$log" >&2
        echo "golden dump: the build of $1 failed" >&2
        exit 1
    fi
    "$2/tests/golden/QuillvaneGoldenDump" > "$3"
}

dump_of_revision() {   # revision, output file
    local tree="$scratch/tree-$(git -C "$root" rev-parse --short "$1")"
    git -C "$root" worktree add --detach --quiet "$tree" "$1"
    dump_of_build "$tree" "$tree/build" "$2"
}

if [ $# -eq 0 ]; then
    cp "$root/tests/golden/reference.txt" "$scratch/before.txt"
else
    dump_of_revision "$1" "$scratch/before.txt"
fi

if [ $# -ge 2 ]; then
    dump_of_revision "$2" "$scratch/after.txt"
else
    dump_of_build "$root" "$root/$build_dir" "$scratch/after.txt"
fi

if diff "$scratch/before.txt" "$scratch/after.txt"; then
    echo "golden dump: all $(wc -l < "$scratch/after.txt") scenarios bit-identical"
else
    echo "golden dump: the scenarios above differ" >&2
    exit 1
fi
