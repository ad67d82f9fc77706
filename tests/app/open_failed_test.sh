#!/usr/bin/env bash
# The entries that hand an address, a folder or an e-mail to the desktop, on a
# desktop where nothing opens them (stand-in xdg-open and xdg-email that
# complain and exit 3, as they do without a browser, file manager or mail
# program), under Xvfb and openbox with the local service: each click of the
# status menu ends in an alert that says what did not open and shows it;
# the alert's Copy puts the address (without the sign-in token) on the
# clipboard; the programs' complaints go to the log, not to the terminal.
# About Kivra shows the standard about box: name, version, build, copyright.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/status_menu.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service wm

start_with_new_user
mkdir -p "$work/bin"
for program in xdg-open xdg-email; do
  printf '#!/bin/sh\necho "%s: no method available for opening it" >&2\nexit 3\n' "$program" >"$work/bin/$program"
  chmod +x "$work/bin/$program"
done
export PATH="$work/bin:$PATH"
check "openbox runs" start_openbox
check "kivra starts" start_app
sign_in_by_address
sleep 1.5
# A log to send and show.
check "kivra has written its log" test -n "$(newest_log)"

alerts() { count_logged "[alert] shown: $1"; }
alert_since() { [ "$(alerts "$1")" -gt "$2" ]; }
# entry <menu entry> <alert message> <name>: the click ends in that alert,
# which goes with Return.
entry() {
  local before
  before="$(alerts "$2")"
  check "\"$1\" is clicked" click_menu_entry "$1"
  check "\"$1\" says \"$2\"" wait_for 20 alert_since "$2" "$before"
  check "the alert is on the screen ($1)" wait_for 10 alert_shown
  sleep 0.5
  shot "open-failed-$3"
  if [ "${4:-}" = copy ]; then
    xdotool key --clearmodifiers alt+c
    copied() { local text; text="$(timeout 5 xclip -o -selection clipboard 2>/dev/null)"; [[ "$text" == http* ]]; }
    check "Copy puts the address on the clipboard ($1)" wait_for 10 copied
    check "the copied address carries no token ($1)" \
      bash -c "! timeout 5 xclip -o -selection clipboard | grep -q 'token='"
  else
    xdotool key --clearmodifiers Return
  fi
  check "the alert goes ($1)" wait_for 10 no_alert
}

entry "Open Kivra on the Web" "No browser opened the address" web copy
entry "Upgrade..." "No browser opened the address" upgrade
entry "Help Centre" "No browser opened the address" help
entry "Get Support" "No browser opened the address" support
entry "Send Feedback" "No mail program opened the e-mail" feedback
entry "Send Logs to Kivra" "No mail program opened the e-mail" send-logs
check "the logs' zip was to ride along" logged "[desktop] composing an e-mail to support@kivra.example with "
entry "Show Logs in Files" "No file manager opened the folder" show-logs

check "xdg-open's complaints reached the log" logged "xdg-open: no method available"
check "xdg-email's too" logged "xdg-email: no method available"
check "nothing reached the terminal" bash -c "! grep -q 'no method available' '$work/stderr' '$work/stdout'"

# About Kivra: the standard about box.
about_window() { window_named '^About Kivra$'; }
about_shown() { [ -n "$(about_window)" ]; }
check "\"About Kivra\" is clicked" click_menu_entry "About Kivra"
check "the about box is on the screen" wait_for 15 about_shown
check "it names the version and the build" logged "[about] shown: Kivra Version "
sleep 0.5
shot about
about_wide() {
  local X Y WIDTH HEIGHT
  geometry_of "$(about_window)" && [ "$WIDTH" -ge 240 ] && [ "$HEIGHT" -ge 120 ]
}
check "the about box has room for its lines" about_wide
xdotool key --clearmodifiers Return
check "OK closes it" wait_for 10 sh -c "[ -z \"\$(xdotool search --onlyvisible --name '^About Kivra$' 2>/dev/null)\" ]"

stop_app; check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- windows"; xwininfo -root -tree | grep -E '"' | head -30
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
echo "open-failed alerts and About: all checks passed"
