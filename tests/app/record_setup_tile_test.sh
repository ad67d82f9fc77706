#!/usr/bin/env bash
# The main window's Record tile under Xvfb: a click opens the recording setup
# inside the window (it used to do nothing) and the window stays up with it.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/recording.sh"
kivra="$1"
begin_test service

start_with_new_user
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true

check "kivra starts" start_app
sign_in_by_address
check "the drops list is shown" wait_for 15 logged "[main window] the drops list is shown"
sleep 1
shown || click_status_item
check "a click on the status item shows the drops" wait_for 15 shown

# The Record tile: the first of the row.
click_tile() { # <index>
  local X Y WIDTH HEIGHT
  geometry_of "$(drops_window)" || return 1
  xdotool mousemove $((X + 14 + 34 + 76 * $1)) $((Y + 82)) click 1
}
click_tile 0
check "the Record tile runs its action" wait_for 10 logged "[actions] record chosen"
check "the Record tile opens the recording setup" wait_for 10 logged "[main window] recording setup shown"
check "the setup has something to show" test "$(count_logged '[main window] no recording setup to show')" -eq 0
sleep 1
shot record-setup
check "the main window stays up with the setup" shown

stop_app
check_exit_code

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
