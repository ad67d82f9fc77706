#!/usr/bin/env bash
# The request-content form under Xvfb against the local service: the Request
# shortcut (Ctrl+Alt+R) opens the form as a fixed-size sheet of the main
# window; its own Ctrl+Shift+5 creates the link, which lands on the clipboard
# with a "Request video" notice over the tests' notification server, and the
# service got the form's default title. The shortcut again opens a fresh form;
# when the service fails, an alert says so and sending again works.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test server service

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_local_service
new_user

sheet() { xdotool search --onlyvisible --name '^Request a Video$' 2>/dev/null | head -n 1; }
sheet_shown() { [ -n "$(sheet)" ]; }
# The window manager hints of the sheet hold equal minimum and maximum sizes.
fixed_size() {
  local hints min max
  hints="$(xprop -id "$(sheet)" WM_NORMAL_HINTS 2>/dev/null)"
  min="$(sed -n 's/.*minimum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")"
  max="$(sed -n 's/.*maximum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")"
  [ -n "$min" ] && [ "$min" = "$max" ] || { echo "hints: $hints"; return 1; }
}
clipboard_link() { timeout 5 xclip -o -selection clipboard 2>/dev/null | grep -qE "^$api/r/[0-9a-f]+\$"; }
sent_titles() {
  node -e '
    fetch(process.argv[1] + "/__test/requests?path=/api/v5/request_contents&method=POST").then(r => r.json())
      .then(j => console.log(j.requests.map(r => r.body.name + "|" + r.body.content_type).join("\n")));' "$api"
}

check "kivra starts" start_app
sign_in_by_address
check "the main window is ready" wait_for 15 logged "[main window] the drops list is shown"
sleep 1

xdotool key --clearmodifiers ctrl+alt+r
check "the Request shortcut opens the form" wait_for 15 logged "[request video] presenting"
check "as a sheet on the screen" wait_for 10 sheet_shown
check "the sheet cannot be resized" wait_for 5 fixed_size

id="$(sheet)"
xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
sleep 0.3
xdotool key --clearmodifiers ctrl+shift+5
check "the link is on the clipboard" wait_for 20 clipboard_link
check "the service got the default title" wait_for 5 sh -c "$(declare -f sent_titles); api='$api' sent_titles | grep -qxF 'You’re requested to record a video|video'"
check "the notice says so" wait_for 10 grep -qs "Link has been copied" "$work/notices"
check "the notice names the kind" grep -qs "Request video" "$work/notices"

xdotool key --clearmodifiers ctrl+alt+r
check "the shortcut opens a fresh form" wait_for 15 sh -c "[ \"\$(cat '$logs'/kivra-*.log | grep -cF '[request video] presenting')\" -ge 2 ]"
check "still as a sheet" wait_for 10 sheet_shown

# The service fails once: the alert comes up, the form stays and sends again.
first="$(timeout 5 xclip -o -selection clipboard 2>/dev/null)"
fail_next '{"path": "/api/v5/request_contents", "status": 500}'
id="$(sheet)"
xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
sleep 0.3
xdotool key --clearmodifiers ctrl+shift+5
check "a failure is logged" wait_for 15 logged "[request video] creating the link failed"
check "an alert says so" wait_for 10 alert_shown
alert="$(alert_windows | head -n 1)"
xdotool windowfocus --sync "$alert" 2>/dev/null; sleep 0.2; xdotool key Return
check "the alert is answered" wait_for 5 no_alert
check "the form is still there" sheet_shown
id="$(sheet)"
xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
sleep 0.3
xdotool key --clearmodifiers ctrl+shift+5
new_link() { clipboard_link && [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" != "$first" ]; }
check "sending again puts a new link on the clipboard" wait_for 20 new_link

stop_app
check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- notices"; cat "$work/notices" 2>/dev/null
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -40
  exit 1
fi
