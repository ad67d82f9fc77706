#!/usr/bin/env bash
# The service's demand for a plan upgrade, end to end under Xvfb with the local
# service: a free user's 150 MB file, over the plan's 100 MB, is refused with
# 422 {"code": "upgrade"}, no drop is made, and exactly one message opens: the
# upgrade prompt, offering the plan (not some other feature) in the service's
# words, over the main window and
# wholly on the screen (in the middle of the screen while no main window
# shows); no failure alert with a Retry, no second notice. The refusal is the
# user's first failed upload: the one-time word that failed uploads are safe
# to retry is kept for a failure a retry can mend.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service

make_home
start_xvfb 1280x800
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
new_user

# The prompt's window on the screen, by its title.
prompt_window() { xdotool search --onlyvisible --name '^Upgrade$' 2>/dev/null | head -n1; }
prompt_shown() { [ -n "$(prompt_window)" ]; }
# Its geometry as "<x> <y> <width> <height>".
prompt_geometry() { window_geometry "$(prompt_window)"; }
centred() {
  local x y w h
  read -r x y w h <<<"$(prompt_geometry)"
  [ -n "$w" ] && [ $(( (x + w / 2 - 640) ** 2 )) -le 4 ] && [ $(( (y + h / 2 - 400) ** 2 )) -le 4 ]
}

check "kivra starts" start_app
sign_in_by_address
sleep 1.5

# 100 MiB is the free plan's limit; the file's size is what the service is told.
truncate -s $((150 * 1000 * 1000)) "$work/holiday.mov"
check "the file is handed over" timeout 20 "$kivra" "$work/holiday.mov"
check "the service's demand reaches the handler" \
  wait_for 30 logged "[upgrade] the service asks for a plan upgrade: File is larger than your plan allows"
check "the upgrade prompt is on the screen" wait_for 10 prompt_shown
# A size limit is about the plan as a whole, not one feature of it.
check "it offers the plan, not one feature of it" wait_for 10 logged "[upgrade] the prompt shows: Unlock Pro Features"
check "it names no other feature" sh -c "! grep -F '[upgrade] the prompt shows:' '$logs'/kivra-*.log | grep -vqF 'Unlock Pro Features'"
# Over the main window when it shows (moved onto the screen), else centred.
placed() {
  local x y w h main mx my mw mh expected
  read -r x y w h <<<"$(prompt_geometry)"
  [ -n "$w" ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 800 ] || return 1
  main="$(xdotool search --onlyvisible --name '^Kivra Drops$' 2>/dev/null | head -n1)"
  [ -n "$main" ] || { centred; return; }
  read -r mx my mw mh <<<"$(window_geometry "$main")"
  expected=$((mx + mw / 2 - w / 2))
  [ "$expected" -gt $((1280 - w)) ] && expected=$((1280 - w))
  [ "$expected" -lt 0 ] && expected=0
  [ $(( (x - expected) ** 2 )) -le 4 ]
}
check "over the main window, wholly on the screen ($(prompt_geometry))" placed
check "no drop was made" test "$(drop_count)" -eq 0
# Kivra's windows on the screen besides the status item and the main window.
other_windows() {
  local id name
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    name="$(xdotool getwindowname "$id" 2>/dev/null)"
    case "$name" in Kivra | "Kivra Drops" | "") ;; *) echo "$name" ;; esac
  done | sort -u
}
check "the upload's failure is known" wait_for 20 logged "[upload controller] uploadDidFail"
sleep 1
check "exactly one message is on the screen, the prompt ($(other_windows | tr '\n' '|'))" \
  test "$(other_windows)" = "Upgrade"
check "no failure alert with a Retry was asked for" test "$(count_logged '[upload] failure notice')" -eq 0
check "no second notice was asked for" test "$(count_logged '[notice] ')$(count_logged '[upload] notice')" = "00"
import -window root "$work/upgrade.png" 2>/dev/null && cp "$work/upgrade.png" "${KIVRA_TEST_SHOTS:-$work}/upgrade.png" 2>/dev/null
check "kivra ends on SIGTERM with the prompt open" stop_app --kill
check_exit_code

if [ "$failures" -ne 0 ]; then
  echo "--- windows"; xwininfo -root -tree | grep -iE 'kivra|upgrade'
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
echo "upgrade prompt end to end: all checks passed"
