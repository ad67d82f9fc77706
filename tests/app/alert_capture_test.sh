#!/usr/bin/env bash
# An open error alert does not get in the way of a capture, under Xvfb with the
# local service: a refused paste opens the "not valid" alert, and an area
# capture by drag right after it still uploads and puts its link on the
# clipboard, while the alert stays open until it is answered. An alert asked
# for while the overlay is up waits until the capture is over. Run once
# without a window manager and once under openbox.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test wm service

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
set_default uploadFullResolutionImages true
new_user

# Answers the open alert with Return (its default button, OK). Without a
# window manager nothing keeps the focus where it was put: a window that comes
# up meanwhile (the drops list, the thumbnail panel) can take it before the key
# lands, so the key goes only once the alert holds the focus, and again if the
# alert is still there. Under a window manager the alert is activated the way a
# user's click would (the manager may hand the focus on otherwise).
answer_alert() {
  local id try focus watch
  for try in 1 2 3 4 5; do
    id="$(alert_windows | head -n1)"
    [ -z "$id" ] && return 0
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      timeout 5 xdotool windowactivate --sync "$id" 2>/dev/null
    else
      timeout 5 xdotool windowfocus --sync "$id" 2>/dev/null
    fi
    sleep 0.2
    focus="$(xdotool getwindowfocus 2>/dev/null)"
    if [ "$focus" = "$id" ]; then
      watch=""
      if [ "$try" -gt 1 ]; then
        # The last Return did not answer it: note what the alert's window gets.
        timeout 3 xev -id "$id" -event keyboard -event focus >"$work/xev.txt" 2>&1 &
        watch=$!
        sleep 0.3
      fi
      xdotool key Return
      if [ -n "$watch" ]; then
        wait "$watch"
        echo "note: try $try: the alert $id (active: $(xdotool getactivewindow 2>/dev/null)) got:" \
          "$(grep -E '^[A-Z][a-zA-Z]+ event|state ' "$work/xev.txt" | tr -s ' \n' ' ')"
      fi
    else
      echo "note: try $try: the focus is on $focus ($(xdotool getwindowname "$focus" 2>/dev/null)), not on the alert $id"
    fi
    wait_for 2 no_alert && return 0
  done
  return 1
}
refused_paste() { # <n>: the n-th refusal
  timeout 20 "$kivra" 'orvane://uploadFromPasteboard' >/dev/null 2>&1
  wait_for 10 sh -c "[ \"\$(cat '$logs'/kivra-*.log | grep -cF 'The data you are trying to paste is not valid')\" -ge $1 ]"
}

# One pass: <label> <drops so far> <overlays and refusals in this log so far>.
capture_with_alerts() {
  local label=$1 n=$2 shown=$3 refused=$3
  # The alert opens first; the capture follows while it is up.
  refused=$((refused + 1)); check "$label: the paste is refused" refused_paste $refused
  check "$label: its alert is on the screen" wait_for 10 alert_shown
  shown=$((shown + 1)); xdotool key --clearmodifiers super+shift+5
  check "$label: the shortcut opens the overlay over the alert" wait_for 10 overlay_shown $shown
  sleep 0.4
  drag 100 100 420 340
  n=$((n + 1)); check "$label: the drag uploads the area" wait_for 20 has_drops $n
  local line; line="$(drops | tail -n1)"
  check "$label: of the dragged size ($line)" test "${line%% *}" = "320x240"
  check "$label: its link is on the clipboard" wait_for 15 clipboard_is "${line#* }"
  # A window search can miss a window while others come and go: look again for
  # a moment (an alert that went does not come back by itself).
  check "$label: the alert is still open" wait_for 3 alert_shown
  answer_alert
  check "$label: Return answers the alert" wait_for 5 no_alert

  # The overlay is up first; the alert asked for meanwhile waits for the capture.
  shown=$((shown + 1)); xdotool key --clearmodifiers super+shift+5
  check "$label: the overlay opens" wait_for 10 overlay_shown $shown
  refused=$((refused + 1)); check "$label: a paste is refused under the overlay" refused_paste $refused
  check "$label: its alert waits" wait_for 5 logged "waits until the capture is over"
  sleep 0.5
  check "$label: no alert comes over the overlay" no_alert
  drag 200 150 500 350
  n=$((n + 1)); check "$label: the drag uploads the area" wait_for 20 has_drops $n
  line="$(drops | tail -n1)"
  check "$label: of the dragged size ($line)" test "${line%% *}" = "300x200"
  check "$label: the alert comes up once the capture is over" wait_for 10 alert_shown
  answer_alert
  check "$label: Return answers it" wait_for 5 no_alert
}

check "kivra starts" start_app
sign_in_by_address
sleep 1.5
capture_with_alerts "no window manager" 0 0
stop_app --kill
rm -f "$logs"/kivra-*.log

openbox --sm-disable >"$work/openbox.out" 2>&1 &
wm=$!
check "openbox runs" wait_for 30 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
check "kivra starts under openbox" start_app
sleep 1.5
capture_with_alerts "openbox" 2 0
stop_app --kill

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops; echo "--- windows"; xwininfo -root -tree | grep -i kivra
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
