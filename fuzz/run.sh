#!/usr/bin/env bash
# Runs each fuzz target for a bounded time from its seeds. Fails on any crash,
# leak, timeout or sanitizer report; the input that caused it is kept under
# <build>/artifacts/<target>/ (add it to tests/fuzz-cases/<target>/).
# Usage: fuzz/run.sh <fuzz build dir> [seconds per target]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
seconds="${2:-60}"

status=0
passed=0
failed=0
for target in state preset audioFile; do
  binary="$build/Quillvane${target^}Fuzzer"
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  # A target no input has failed yet has no folder of cases.
  cases=("$here/seeds/$target")
  [ -d "$here/../tests/fuzz-cases/$target" ] && cases+=("$here/../tests/fuzz-cases/$target")

  echo "== fuzzing $target for ${seconds}s"
  if ! UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
       "$binary" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=40000 \
                 -print_final_stats=1 -artifact_prefix="$artifacts/" \
                 "$corpus" "${cases[@]}" \
                 > "$build/$target.log" 2>&1; then
    echo "!! $target fuzzer failed; last lines of $build/$target.log:"
    tail -n 60 "$build/$target.log"
    status=1
    failed=$((failed + 1))
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/$target.log" || true
    passed=$((passed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
