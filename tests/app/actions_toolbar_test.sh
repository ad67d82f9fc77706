#!/usr/bin/env bash
# The actions toolbar in the main window under Xvfb: once signed in, a click on
# the Screenshot tile closes the window and starts the area selection, and the
# Record tile, disabled on the first row, is usable once the drops loaded.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
kivra="$1"
begin_test service

start_with_new_user

check "kivra starts" start_app
sign_in_by_address
check "the drops list is shown" wait_for 15 logged "[main window] the drops list is shown"
sleep 1
shown || click_status_item
check "a click on the status item shows the drops" wait_for 15 shown

# The second tile of the row (Screenshot in the registered order).
click_tile 1
check "the Screenshot tile runs its action" wait_for 10 logged "[actions] screenshot chosen"
check "the area selection shows" wait_for 15 overlay_shown 1
check "the main window went away" wait_for 10 hidden
xdotool key Escape

# Record starts disabled on the first row and is enabled by the recorder's
# state change once the drops have loaded.
sleep 1
click_status_item
check "the window shows again" wait_for 15 shown
click_tile 0
check "the Record tile runs its action" wait_for 10 logged "[actions] record chosen"

stop_app
check_exit_code

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
