#!/usr/bin/env bash
# The plan's limit on the shortcut road, under Xvfb: a recording started with
# the record key (no control panel on the screen) reaches the plan's 5 s
# limit; the control panel comes up in its limit state with the upgrade offer
# and the prompt beside it, the recording waits; the record key then finishes
# it and the 5 s movie is uploaded. Quitting during the next recording cancels
# it, and Kivra exits cleanly.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
. "$(dirname "$0")/recording.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test other service pulse_pid

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_pulse
start_local_service
new_user '{"recording_limit": 5, "gif_recording_limit": 5}'
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true
set_default recordWithSound false
xmessage -geometry 300x120+490+340 "something to record" &
other=$!

check "kivra starts" start_app
sign_in_by_address
check "the shortcuts are bound" wait_for 30 logged "[shortcuts] registering the global shortcuts"
sleep 1.5
hidden || xdotool key --clearmodifiers ctrl+alt+c
wait_for 10 hidden

xdotool key --clearmodifiers super+shift+6
check "the record key opens the area" wait_for 15 area_shown 1
sleep 0.5
shot recording-area
xdotool key --clearmodifiers super+shift+6
check "the record key starts the recording" wait_for 40 recordings_started 1
check "no control panel while recording" test -z "$(window_named '^Kivra Recording Controls$')"
check "the plan's limit is reached" wait_for 20 logged "[recorder] the plan's recording limit was reached"
check "the control panel comes up at the limit" wait_for 10 sh -c \
  "xdotool search --onlyvisible --name '^Kivra Recording Controls\$' >/dev/null"
sleep 1
shot limit-prompt
check "the recording waits for the user" test "$(count_logged '[recorder] finishing the recording')" -eq 0
check "the upgrade prompt shows beside the panel" test -n "$(window_named '^Kivra Recording Limit$')"
xdotool key --clearmodifiers super+shift+6
check "the record key finishes it" wait_for 15 recordings_finished 1
check "the panel goes with the recording" wait_for 10 sh -c \
  "! xdotool search --onlyvisible --name '^Kivra Recording Controls\$' >/dev/null"
expect_recording 1 vi "the recording stopped at the limit" "$work/limit.mp4"
duration="$(media_duration "$work/limit.mp4")"
check "it lasts the plan's 5 s (${duration:-none} s)" within "${duration:-0}" 5 0.6

# Quitting in the middle of a recording cancels it and ends cleanly.
xdotool key --clearmodifiers super+shift+6
check "quit road: the area opens" wait_for 15 area_shown 2
sleep 0.5
xdotool key --clearmodifiers super+shift+6
check "quit road: the recording starts" wait_for 40 recordings_started 2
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
