#!/usr/bin/env bash
# The main window under Xvfb and openbox against the local service: signed
# out, kivra opens it on its sign-in screen under the status item; once the
# browser's address signs the user in it shows the drops list there, also
# when the window manager placed the window anew while its content changed. Escape hides it; a click on
# the status item drops it down again, and a second click puts it away.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
kivra="$1"
begin_test service wm

start_with_new_user
check "openbox runs" start_openbox
for _ in 1 2 3; do
  node -e '
    fetch(process.argv[1] + "/__test/items", {method: "POST", headers: {"content-type": "application/json"},
      body: JSON.stringify({user_id: Number(process.argv[2])})}).then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1));' \
    "$api" "$uid" || { echo "FAILED: no drops on the local service"; exit 1; }
done

check "kivra starts" start_app
check "the sign-in screen opens in the main window" wait_for 15 sh -c "xdotool search --onlyvisible --name '^Sign in to Kivra\$' >/dev/null"
# hangs_under_item <window>: the window's top is below the status item and
# its right part under it (a window the window manager placed itself would be
# at the screen's top left).
hangs_under_item() {
  local X Y WIDTH HEIGHT item_x item_bottom
  geometry_of "$(status_item)" || return 1
  item_x=$X item_bottom=$(( Y + HEIGHT ))
  geometry_of "$1" || return 1
  [ "$Y" -ge "$item_bottom" ] && [ $(( X + WIDTH )) -gt "$item_x" ] ||
    { echo "window at $X,$Y ${WIDTH}x$HEIGHT, status item at x $item_x, bottom $item_bottom"; return 1; }
}
check "it opens under the status item" wait_for 10 hangs_under_item "$(window_named '^Sign in to Kivra$')"
sign_in_by_address
check "the drops list is shown" wait_for 15 logged "[main window] the drops list is shown"
# Without a window manager the web view going away may take the focus, and the
# window with it: the status item brings it back.
sleep 1
shown || click_status_item
check "a click on the status item shows the drops" wait_for 15 shown
window="$(drops_window)"
under_item() {
  local X Y WIDTH HEIGHT
  geometry_of "$(status_item)" || return 1
  local bottom=$(( Y + HEIGHT ))
  geometry_of "$(drops_window)" || return 1
  [ "$Y" -gt "$(( bottom - 1 ))" ] && [ "$HEIGHT" -eq $(( 131 + 400 )) ] ||
    { echo "window at $X,$Y ${WIDTH}x$HEIGHT, status item bottom $bottom"; return 1; }
}
check "it hangs under the status item, title bar and list tall" wait_for 10 under_item

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --window "$window" Escape
check "Escape hides it" wait_for 5 hidden

click_status_item
check "a click on the status item drops it down" wait_for 5 shown
click_status_item
check "a second click puts it away" wait_for 5 hidden

stop_app
check_exit_code

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
