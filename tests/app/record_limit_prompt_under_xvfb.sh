#!/usr/bin/env bash
# The plan's limit on the shortcut road, under Xvfb with openbox: an area
# recording started with the record key (its control panel beside the area)
# reaches the plan's 5 s limit; the control panel turns to its limit state
# with the upgrade offer and the prompt beside it, the recording waits and its
# time stands still; the record key then finishes it and the 5 s movie is
# uploaded. The same for a GIF (the GIF key). Quitting during the next
# recording cancels it, and Kivra exits cleanly.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
. "$(dirname "$0")/recording.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test other service pulse_pid wm

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
check "openbox starts" start_openbox
start_pulse
start_local_service
new_user '{"recording_limit": 5, "gif_recording_limit": 5}'
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true
set_default recordWithSound false
# The GIF recording's shortcut: Super+Shift+9.
set_default recordScreenGifShortcut "{\"\$data\": \"$(printf '{"keyCode":25,"modifierFlags":1179648}' | base64 -w0)\"}"
xmessage -geometry 300x120+490+340 "something to record" &
other=$!

check "kivra starts" start_app
sign_in_by_address
check "the shortcuts are bound" wait_for 30 logged "[shortcuts] registering the global shortcuts"
sleep 1.5
hidden || xdotool key --clearmodifiers ctrl+alt+c
wait_for 10 hidden

panel_window() { window_named '^Kivra Recording Controls$'; }

# limit_case <n> <video|gif>: the n-th recording, of the default area, reaches the limit.
limit_case() {
  local n=$1 kind=$2 key=super+shift+6 action=vi file="$work/limit.mp4" what="$2" limits finish first later
  if [ "$kind" = gif ]; then key=super+shift+9 action=gi file="$work/limit.gif"; fi
  limits="$(count_logged "[recorder] the plan's recording limit was reached")"
  xdotool key --clearmodifiers "$key"
  check "$what: the record key opens the area" wait_for 15 area_shown "$n"
  sleep 0.5
  shot "$kind-recording-area"
  xdotool key --clearmodifiers "$key"
  check "$what: the record key starts the recording" wait_for 40 recordings_started "$n"
  # Before the limit (5 s): from the start.
  check "$what: the control panel shows while recording" wait_for 3 sh -c \
    "xdotool search --onlyvisible --name '^Kivra Recording Controls\$' >/dev/null"
  sleep 1
  shot "$kind-recording-panel"
  check "$what: the plan's limit is reached" wait_for 20 sh -c \
    "[ \$(cat '$logs'/kivra-*.log | grep -cF \"[recorder] the plan's recording limit was reached\") -gt $limits ]"
  check "$what: the upgrade prompt shows beside the panel" wait_for 10 sh -c "[ -n \"\$(xdotool search --onlyvisible --name '^Kivra Recording Limit\$')\" ]"
  sleep 1
  shot "$kind-limit-prompt"
  finish="$(colour_count "$work/$kind-limit-prompt.png" "$(panel_window)" 'rgb(220,49,98)')"
  check "$what: the panel's main button turns to Finish ($finish pixels)" test "${finish:-0}" -gt 100
  local X Y WIDTH HEIGHT
  geometry_of "$(status_item)"
  first="$(crop_sum "$work/$kind-limit-prompt.png" "$X" "$Y" "$WIDTH" "$HEIGHT")"
  sleep 2
  shot "$kind-limit-later"
  later="$(crop_sum "$work/$kind-limit-later.png" "$X" "$Y" "$WIDTH" "$HEIGHT")"
  check "$what: the recording's time stands still at the limit" test "$first" = "$later"
  check "$what: the recording waits for the user" test "$(count_logged '[recorder] finishing the recording')" -eq $((n - 1))
  xdotool key --clearmodifiers "$key"
  check "$what: the record key finishes it" wait_for 15 recordings_finished "$n"
  check "$what: the panel goes with the recording" wait_for 10 sh -c \
    "! xdotool search --onlyvisible --name '^Kivra Recording Controls\$' >/dev/null"
  expect_recording "$n" "$action" "$what: the recording stopped at the limit" "$file"
  duration="$(media_duration "$file")"
  check "$what: it lasts the plan's 5 s (${duration:-none} s)" within "${duration:-0}" 5 0.6
}
limit_case 1 video
limit_case 2 gif

# Quitting in the middle of a recording cancels it and ends cleanly.
xdotool key --clearmodifiers super+shift+6
check "quit road: the area opens" wait_for 15 area_shown 3
sleep 0.5
xdotool key --clearmodifiers super+shift+6
check "quit road: the recording starts" wait_for 40 recordings_started 3
sleep 1
kill "$other" 2>/dev/null
check "kivra stops in the middle of a recording" stop_app
check_exit_code
check "the recording in progress was cancelled" logged "[recorder] quitting: the recording in progress is cancelled"

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -i "record\|limit\|panel" | tail -60
  exit 1
fi
