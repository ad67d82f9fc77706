#!/usr/bin/env bash
# What a Wayland desktop's portal lacks or refuses, each on a session of its
# own (headless sway with XWayland, the real desktop portal):
# - a desktop without global shortcuts: Settings > Shortcuts says so and lists
#   the command of each shortcut, Copy puts one on the clipboard, and running it
#   takes the capture;
# - a desktop that refuses screenshots (the tests' stand-in answers 1): the
#   alert names the portal's answer and nothing is uploaded;
# - no portal at all: a capture stops at the screen permission, whose
#   explanation says what to install.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/wayland.sh"
in_own_dbus_session "$@"
hold_portal_screenshot_file
kivra="$(readlink -f "$1")"
notifier="$2"
portal_standin="$3"
pointer_tool="$4"
begin_test server service
make_home
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_local_service
set_default uploadFullResolutionImages true
new_user

# session <start_wayland_session's arguments>: a new session with kivra signed in.
session() {
  restart_wayland_session "$@"
  check "kivra starts ($*)" start_app
  if [ -z "${signed_in:-}" ]; then sign_in_by_address; signed_in=1; fi
}
preferences_place() { # <pane>: the centre of its toolbar item
  cat "$logs"/kivra-*.log | grep -F '[preferences] shown:' | tail -n1 | sed 's/.*shown: //' | tr ';' '\n' |
    sed 's/^ //' | awk -F'@' -v pane="$1" '$1 == pane { split($2, r, ","); print r[1] + r[3] / 2, r[2] + r[4] / 2 }'
}

# A desktop without global shortcuts.
session
check "kivra says the desktop takes no keys" wait_for 20 logged "this desktop does not let applications take keys"
check "the command opens Settings" "$kivra" orvane://preferences
check "the Settings window shows" wait_for 15 logged "[preferences] shown:"
check "sway shows Settings at the top left, as the test's sway is told" wait_for 15 placed_at Settings 0 0
# Kivra logs its toolbar's places again once the window moved there.
# Kivra logs its toolbar's places again once the window moved there: the
# place it logs is inside the window, where the X server has it.
near_origin() {
  local x y wx wy ww wh
  read -r x y <<<"$(preferences_place keyboard)"
  read -r wx wy ww wh <<<"$(xwininfo -name Settings 2>/dev/null | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')"
  [ -n "${y:-}" ] && [ -n "${wh:-}" ] && [ "${x%.*}" -ge "$wx" ] && [ "${x%.*}" -lt $((wx + ww)) ] &&
    [ "${y%.*}" -ge "$wy" ] && [ "${y%.*}" -lt $((wy + 80)) ]
}
check "Kivra knows where sway put Settings" wait_for 15 near_origin
place="$(preferences_place keyboard)"
check "the Shortcuts pane's item is placed ($place)" test -n "$place"
# shellcheck disable=SC2086
xdotool mousemove $place click 1
check "the Shortcuts pane shows" wait_for 10 logged "[preferences] pane keyboard first field@"
wayland_shot "$work/shortcuts.png"
[ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$work/shortcuts.png" "$KIVRA_TEST_SCREENSHOTS/wayland-shortcuts.png"
check "the pane lists the full-screen command" wait_for 5 sh -c \
  "grep -F '[shortcuts] commands shown' '$logs'/kivra-*.log | grep -qF 'takeFullScreenshot@'"
copy="$(cat "$logs"/kivra-*.log | grep -F '[shortcuts] commands shown' | tail -n1 | tr ';' '\n' |
  sed 's/.*): //' | sed 's/^ //' | awk -F'@' '$1 ~ /takeFullScreenshot$/ { split($2, r, ","); print r[1] + r[3] / 2, r[2] + r[4] / 2 }')"
check "the full-screen command's Copy button is placed ($copy)" test -n "$copy"
# shellcheck disable=SC2086
xdotool mousemove $copy click 1
command_text="$kivra --shortcut takeFullScreenshot"
check "Copy puts the command on the clipboard" wait_for 10 clipboard_is "$command_text"
# A window of the compositor's dragged over the status item leaves it shown.
move_window Settings 760 0
check "sway shows Settings over the status item's corner" wait_for 15 placed_at Settings 760 0
check "the status item stays above Settings" wait_for 10 status_item_uncovered
wayland_shot "$work/over-item.png"
[ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$work/over-item.png" "$KIVRA_TEST_SCREENSHOTS/wayland-settings-over-item.png"
check "running the copied command takes the whole screen" $command_text
check "the capture went up" wait_for 60 has_drops 1
drops_before=$(drop_count)

# A desktop that refuses screenshots.
session Screenshot
check "the full-screen command runs" "$kivra" --shortcut takeFullScreenshot
check "the refusal is an alert that names the portal's answer" wait_for 30 logged \
  "Kivra cannot read the screen: the request was refused on the desktop (portal response 1)"
check "the stand-in was asked" grep -qs "portal: screenshot" "$work/portal-standin.log"
check "the alert leaves the status item shown" wait_for 10 status_item_uncovered
wayland_shot "$work/refused.png"
[ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$work/refused.png" "$KIVRA_TEST_SCREENSHOTS/wayland-refused.png"
sleep 2
check "nothing was uploaded" test "$(drop_count)" -eq "$drops_before"

# No portal at all.
session --no-portal
check "the full-screen command runs" "$kivra" --shortcut takeFullScreenshot
check "the capture stops at the screen permission" wait_for 30 logged "Screen capture permission required"
wayland_shot "$work/permission.png"
[ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$work/permission.png" "$KIVRA_TEST_SCREENSHOTS/wayland-permission.png"
check "nothing was uploaded" test "$(drop_count)" -eq "$drops_before"
stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action; echo "--- stand-in"; cat "$work/portal-standin.log" 2>/dev/null
  echo "--- portal"; tail -20 "$work/portal.log" 2>/dev/null
  echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- earlier logs"; grep -E 'screenshot|alert|permission|shortcuts' "$work/earlier.log" | tail -40
  echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
echo "wayland portal faults: all checks passed"
