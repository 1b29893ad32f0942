#!/usr/bin/env bash
# A damaged settings file never stops the program and is never overwritten: for
# each kind of damage the program starts with defaults, keeps the old file aside
# under a name that says so, tells where it is, and on quit writes a new file.
# Then two programs with one HOME: the second says it will not save, and does not.
set -u
source "$(dirname "$0")/program_test_lib.sh"

valid_settings() { python3 "$here/program_state.py" settings morph 0.25; }
with_value() { printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="%s" val="%s"/>\n</PROPERTIES>\n' "$1" "$2"; }

# Each case writes the damaged settings at $settings.
damage_truncated()     { valid_settings >"$work/whole"; head -c 120 "$work/whole" >"$settings"; }
damage_garbage()       { printf 'PROP\x00\x00\x00\x07\xff\xfe garbage \x01\x02\x80\xc0' >"$settings"; }
damage_empty()         { : >"$settings"; }
damage_folder()        { mkdir "$settings"; echo kept >"$settings/inside"; }
damage_negative_size() { with_value filterState "-5.ABCD" >"$settings"; }
damage_huge_size()     { with_value filterState "3000000000.ABCD" >"$settings"; }
damage_short_data()    { with_value filterState "2000000000.ABCD" >"$settings"; }
damage_long_number()   { with_value windowX "99999999999999999999999" >"$settings"; }
damage_bad_device()    { printf '<?xml version="1.0"?>\n<PROPERTIES><VALUE name="audioSetup"><DEVICESETUP audioDeviceRate="1e999999"/></VALUE></PROPERTIES>\n' >"$settings"; }

# As root every file can be read, so the unreadable file is read by a program
# run as another user: "nobody", with a HOME of its own.
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
damage_unreadable()    { valid_settings >"$settings"; chmod 000 "$settings"; chown -R 65534:65534 "$HOME"; }

check_damage() {
  local name="$1" runner=("${@:2}")
  fresh_home "$name"
  "damage_$name"
  local before="$work/$name.before"
  cp -a "$settings" "$before"
  local log="$work/$name.log"
  start "$log" "${runner[@]}"
  wait_until_ready "$log"

  grep -q 'Settings not read' "$log" || fail "$name: no word of the unreadable settings" "$log"
  local aside
  aside=$(ls -d "$settings".unreadable-* 2>/dev/null | head -n 1)
  [ -n "$aside" ] || fail "$name: the old settings were not kept aside" "$log"
  grep -qF "$aside" "$log" || fail "$name: the message does not say where the old file is" "$log"
  diff -r "$before" "$aside" >/dev/null || fail "$name: the file kept aside is not the old one" "$log"

  kill -TERM "$app"
  wait_for_exit
  [ "$status" -eq 0 ] || fail "$name: exit status $status" "$log"
  grep -q 'filterState' "$settings" 2>/dev/null || fail "$name: no new settings written at quit" "$log"
  diff -r "$before" "$aside" >/dev/null || fail "$name: the file kept aside changed" "$log"
}

for name in truncated garbage empty folder negative_size huge_size short_data long_number bad_device; do
  check_damage "$name"
done
if id nobody >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ]; then
  check_damage unreadable "${as_nobody[@]}"
else
  echo "unreadable settings not tried: needs root to run the program as another user"
fi

# Without a display as well.
fresh_home headless
damage_negative_size
start_headless "$work/headless.log"
wait_until_ready "$work/headless.log"
grep -q 'Settings not read' "$work/headless.log" || fail "headless: no word of the unreadable settings" "$work/headless.log"
kill -TERM "$app"; wait_for_exit
[ "$status" -eq 0 ] || fail "headless: exit status $status" "$work/headless.log"

# Two programs, one HOME: the second runs, says it will not save, and does not.
fresh_home two
write_changed_settings
cp "$settings" "$work/two.before"
start "$work/first.log"; first=$app
wait_until_ready "$work/first.log" "$first"
start "$work/second.log"; second=$app
wait_until_ready "$work/second.log" "$second"
grep -q 'already running' "$work/second.log" || fail "second program: no word that it will not save" "$work/second.log"
grep -q 'already running' "$work/first.log" && fail "first program: told it is the second" "$work/first.log"
kill -TERM "$second"; wait_for_exit "$second"
[ "$status" -eq 0 ] || fail "second program: exit status $status" "$work/second.log"
cmp -s "$settings" "$work/two.before" || fail "the second program wrote the settings" "$work/second.log"
kill -TERM "$first"; wait_for_exit "$first"
[ "$status" -eq 0 ] || fail "first program: exit status $status" "$work/first.log"
settings_hold_change || fail "the first program did not store its state" "$work/first.log"

# Once the first has ended, the next program owns the settings again, and reads
# what the first wrote.
start "$work/third.log"
wait_until_ready "$work/third.log"
grep -q 'already running' "$work/third.log" && fail "third program: the lock outlived the first" "$work/third.log"
grep -q 'Settings not read' "$work/third.log" && fail "third program: cannot read the settings the first wrote" "$work/third.log"
kill -TERM "$app"; wait_for_exit

echo "damaged settings kept aside and survived; a second program on the same settings saves nothing"
