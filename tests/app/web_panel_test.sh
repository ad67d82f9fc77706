#!/usr/bin/env bash
# The web panel under Xvfb with a window manager (openbox) and the local
# service: with the onboarding steps on, a click on the toolbar's achievements
# button loads the service's onboarding-steps page across the main window,
# which stays on screen and keeps the focus while the page loads and shows.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test wm service

start_with_new_user
set_default veskShowPrizeSteps true
check "openbox starts" start_openbox

check "kivra starts" start_app
sign_in_by_address
check "the main window is ready" wait_for 15 logged "[main window] the drops list is shown"
check "the main window is shown" show_drops_window
main="$(drops_window)"
timeout 5 xdotool windowactivate --sync "$main" 2>/dev/null
active_is_main() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ]; }
check "the main window has the focus" wait_for 10 active_is_main
# The toolbar's six buttons, 28 wide from 180 points left of the right edge:
# favourites, collections, achievements, notifications, web app, more.
X=0 Y=0 WIDTH=0 HEIGHT=0
geometry_of "$main"
sleep 1 # the achievements arrive with the drops
xdotool mousemove $((X + WIDTH - 12 - 6 * 28 + 2 * 28 + 14)) $((Y + 19)) click 1
check "the click loads the onboarding-steps page" wait_for 20 logged "[web panel] loading"
check "of the service" sh -c "grep -F '[web panel] loading' '$logs'/kivra-*.log | grep -q 'prize-steps'"
shot web-panel
check "the main window stays on screen" shown
check "and keeps the focus" active_is_main

stop_app
check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; grep -E "web panel|achievements|main window" "$logs"/kivra-*.log | tail -30
  exit 1
fi
