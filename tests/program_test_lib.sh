# Shared by the program tests (program_*_test.sh): a fresh HOME, starting the
# built program, and waiting for its states. Every wait is for a state (a line
# in the program's output, a file, the process ending); the counts only bound how
# long a broken program may take before the test gives up.
#
# Sourced with the program's path as $1; sets $program, $work, $HOME, $settings.

program=$(readlink -f "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
apps=()
trap 'for pid in "${apps[@]}"; do kill -KILL "$pid" 2>/dev/null; done; cleanup_extra 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "FAIL: $1"; [ -n "${2:-}" ] && [ -f "$2" ] && cat "$2"; exit 1; }

# A new, empty HOME for the next case.
fresh_home() {
  export HOME="$work/home-$1"
  rm -rf "$HOME"
  mkdir -p "$HOME/.config"
  settings="$HOME/.config/QUILLVANE.settings"
}

# Starts the program in the background, with its output in $1 and any command
# words after it in front (e.g. "setpriv ..."); sets $app.
start() {
  local log="$1"; shift
  "$@" "$program" >"$log" 2>&1 &
  app=$!
  apps+=("$app")
}

start_headless() {
  local log="$1"; shift
  ( export DISPLAY=none; exec "$@" "$program" ) >"$log" 2>&1 &
  app=$!
  apps+=("$app")
}

# Waits until a line matching the pattern appears in the log; fails when the
# program ends first.
wait_for_line() {
  local log="$1" pattern="$2" pid="${3:-$app}"
  for _ in $(seq 600); do
    grep -q -- "$pattern" "$log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { grep -q -- "$pattern" "$log" 2>/dev/null; return; }
    sleep 0.1
  done
  return 1
}

wait_until_ready() {
  wait_for_line "$1" '^QUILLVANE ready$' "${2:-$app}" || fail "the program did not report that it is up" "$1"
}

# Waits for the program to end; its exit status in $status.
wait_for_exit() {
  local pid="${1:-$app}"
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end"
  wait "$pid"; status=$?
}

# A settings file whose state holds morph = 0.25 and nothing else: the program
# stores the whole state back, so a file written at quit holds every parameter.
write_changed_settings() {
  python3 "$here/program_state.py" settings morph 0.25 >"$settings"
}

# True when the settings file holds the state of the running program: the change
# and the parameters the program adds to it.
settings_hold_change() {
  local params
  params=$(python3 "$here/program_state.py" params "$settings" 2>/dev/null) || return 1
  [[ "$params" == *'id="morph" value="0.25"'* && "$params" == *'id="grain"'* ]]
}
