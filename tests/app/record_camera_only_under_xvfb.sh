#!/usr/bin/env bash
# Camera-only recordings as a user makes them, under Xvfb with a test camera
# (a lavfi source named by KIVRA_CAMERA_INPUT), a sound server of our own and
# the local service, on a plan whose recording limit is 10 s:
# - "Record From Camera" shows the camera window with the recording control
#   panel docked under it; the panel follows the window when it moves;
# - the panel's Start records; the plan's limit pauses the recording, reports
#   "hit_the_limit" and offers the upgrade; Finish uploads a "vi" MP4 of 10 s;
# - a second recording driven by the panel's buttons (mute, pause, resume, the
#   camera's mirror menu, notes, restart and close with their confirmations)
#   and finished from the panel uploads a "vi" MP4 longer than 1 s;
# - the panel's close, confirmed, deletes a recording: nothing is uploaded;
# - signing out during a camera recording cancels it and uploads nothing.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
. "$(dirname "$0")/recording.sh"
. "$(dirname "$0")/status_menu.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service pulse_pid

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_pulse
start_local_service
new_user '{"recording_limit": 10, "gif_recording_limit": 10}'
set_default recordWithSound true
export KIVRA_CAMERA_INPUT="lavfi:testsrc=size=640x360:rate=30,realtime"

# started_ago <n> <s>: the n-th camera recording started at least s seconds ago.
started_ago() {
  local at
  at="$(log_time '[camera recording] started: ' "$1")"
  [ -n "$at" ] && awk -v at="$at" -v now="$(date +%s.%N)" -v s="$2" 'BEGIN { exit !(now - at >= s) }'
}
# preview_corner: "r g b" near the camera picture's top left corner.
preview_corner() {
  local X Y WIDTH HEIGHT
  geometry_of "$(camera_window)" || return 1
  import -window root "$work/corner.png" && pixel "$work/corner.png" $((X + 20)) $((Y + 20))
}
preview_changed() { local now; now="$(preview_corner)"; [ -n "$now" ] && [ "$now" != "$1" ]; }
panel_gone() { [ -z "$(panel_window)" ]; }
prompt_shown() { [ -n "$(window_named '^Kivra Recording Limit$')" ]; }
prompt_gone() { [ -z "$(window_named '^Kivra Recording Limit$')" ]; }
notes_shown() { [ -n "$(window_named '^Notes$')" ]; }
notes_gone() { [ -z "$(window_named '^Notes$')" ]; }
# The tray's entry; a menu that did not open is opened again.
record_from_camera() { wait_for 30 click_menu_entry "Record From Camera"; }
ready() { panel_state_is 1 && camera_shown; }
# The confirmation: a "Kivra" alert window beside the status item's.
camera_state_logged() { [ "$(count_logged "[camera window] state $1")" -ge "$2" ]; }
camera_started() { [ "$(count_logged '[camera recording] started: ')" -ge "$1" ]; }

check "kivra starts" start_app
sign_in_by_address
sleep 1
hidden || xdotool key --clearmodifiers ctrl+alt+c
wait_for 10 hidden

# 1. The plan's limit.
check "Record From Camera opens the camera window" record_from_camera
check "the camera window shows" wait_for 20 camera_shown
check "the panel comes up, ready" wait_for 20 panel_state_is 1
check "the panel docks under the camera window" wait_for 10 docked
shot camera-ready
check "no drawing button on a camera recording's panel" test -z "$(control_place draw)"
cam="$(camera_window)"
xdotool windowmove "$cam" 200 120
check "the panel follows the camera window when it moves" wait_for 10 docked
xdotool windowmove "$cam" 400 200
check "and again" wait_for 10 docked
# Hidden, moved while out of sight, and shown again: the panel meets it there.
xdotool windowunmap --sync "$cam"
xdotool windowmove "$cam" 300 150
xdotool windowmap --sync "$cam"
check "the panel docks again when the camera window comes back into view" wait_for 10 docked
xdotool windowmove "$cam" 400 200
check "and follows it on" wait_for 10 docked
shot camera-moved
check "Start on the panel" click_control main
check "the recording starts" wait_for 20 camera_started 1
check "the panel shows it recording" wait_for 10 panel_state_is 2
check "the plan's limit is reached" wait_for 30 logged "[camera recording] the plan's recording limit was reached"
check "the panel turns to the limit" wait_for 10 panel_state_is 5
check "the upgrade prompt shows" wait_for 10 prompt_shown
check "the upgrade control shows on the bar" has_control upgrade
check "still docked at the limit" wait_for 10 docked
sleep 0.5
shot camera-limit
check "\"hit_the_limit\" is reported" wait_for 30 analytics_has \
  'c.event === "hit_the_limit" && c.properties && c.properties["recording type"] === "video"'
check "the recording waits for the user" test "$(count_logged '[camera recording] finished')" -eq 0
check "Finish on the panel" click_control main
check "the recording finishes" wait_for 15 logged "[camera recording] finished (limit)"
check "the camera window goes" wait_for 10 camera_gone
check "the panel goes" wait_for 10 panel_gone
check "the prompt goes" wait_for 10 prompt_gone
expect_recording 1 vi "the recording stopped at the limit" "$work/limit.mp4"
duration="$(media_duration "$work/limit.mp4")"
check "an MP4" is_mp4 "$work/limit.mp4"
check "it lasts the plan's 10 s (${duration:-none} s)" within "${duration:-0}" 10 1

# 2. The panel's buttons, then Finish. The tour runs mostly paused, where the
# plan's 10 s do not count.
check "Record From Camera again" record_from_camera
check "the panel comes up, ready again" wait_for 20 ready
# Below the middle of the screen, where the notes window leaves it in view.
cam="$(camera_window)"
xdotool windowmove "$cam" 760 400
check "docked again, where the camera window went" wait_for 10 docked
check "Start" click_control main
check "the second recording starts" wait_for 20 camera_started 2
check "recording" wait_for 10 panel_state_is 2
check "the microphone button mutes" click_control microphone
check "muted" wait_for 5 logged "[camera recording] microphone muted"
check "and switches it on again" click_control microphone
check "on" wait_for 5 logged "[camera recording] microphone on"
check "Pause" click_control pause
check "paused" wait_for 5 panel_state_is 3
shot camera-paused
before="$(preview_corner)"
check "the camera button opens the camera menu" click_control camera
sleep 1
shot camera-menu
# Only the mirror modes are offered: the keys go past the camera to "Natural".
xdotool key Down Down Return
check "the natural view is chosen" wait_for 5 setting_is showMirroredView false
check "the picture turns around (was $before)" wait_for 5 preview_changed "$before"
shot camera-natural
check "Notes" click_control notes
check "the notes window opens" wait_for 10 notes_shown
shot camera-notes
check "Notes again closes it" click_control notes
check "the notes window closes" wait_for 10 notes_gone
check "Resume" click_control resume
check "recording again" wait_for 5 panel_state_is 2
restarts=$(count_logged '[camera recording] restarting')
check "Restart" click_control restart
check "the restart asks first" wait_for 10 alert_shown
shot camera-restart-confirmation
check "the recording is paused while it asks" wait_for 5 panel_state_is 3
xdotool key --clearmodifiers Escape
check "Cancel resumes it" wait_for 5 panel_state_is 2
check "no restart" test "$(count_logged '[camera recording] restarting')" -eq "$restarts"
check "Restart once more" click_control restart
check "it asks again" wait_for 10 alert_shown
xdotool key --clearmodifiers Return
check "Restart starts a new recording" wait_for 10 logged "[camera recording] restarting"
check "the new recording runs" wait_for 20 camera_started 3
check "recording after the restart" wait_for 10 panel_state_is 2
check "Close" click_control close
check "the close asks first" wait_for 10 alert_shown
shot camera-close-confirmation
check "the close pauses it while it asks" wait_for 5 panel_state_is 3
xdotool key --clearmodifiers Escape
check "Cancel keeps the recording" wait_for 5 panel_state_is 2
# Some seconds of the new recording.
check "the new recording grows" wait_for 20 started_ago 3 2.5
check "Finish on the panel" click_control main
check "the second recording finishes" wait_for 15 logged "[camera recording] finished (recording_controls)"
expect_recording 2 vi "the recording finished from the panel" "$work/panel.mp4"
duration="$(media_duration "$work/panel.mp4")"
check "an MP4" is_mp4 "$work/panel.mp4"
check "longer than 1 s (${duration:-none} s)" longer_than "${duration:-0}" 1

# 3. Close, confirmed: deleted, nothing uploaded.
check "Record From Camera a third time" record_from_camera
check "ready" wait_for 20 ready
check "Start" click_control main
check "the third recording starts" wait_for 20 camera_started 4
check "recording" wait_for 10 panel_state_is 2
check "Close" click_control close
check "it asks" wait_for 10 alert_shown
xdotool key --clearmodifiers Return
check "Delete recording cancels it" wait_for 10 logged "[camera recording] cancelled (recording_controls)"
check "the camera window goes" wait_for 10 camera_gone

# 4. Signing out in the middle of a camera recording.
check "Record From Camera a fourth time" record_from_camera
check "ready" wait_for 20 ready
check "Start" click_control main
check "the fourth recording starts" wait_for 20 camera_started 5
sleep 1.5
check "Sign Out" click_menu_entry "Sign Out"
check "the sign-out cancels the recording" wait_for 10 logged "[camera recording] cancelled (cancelled)"
check "the camera window goes" wait_for 10 camera_gone
check "the panel goes" wait_for 10 panel_gone
check "the account is gone" wait_for 15 logged "[Account] removeAccount"
check "no movie goes to the export" test "$(count_logged '[camera recording] finished')" -eq 2
check "nothing more is uploaded" test "$(drop_count)" -eq 2

check "kivra stops" stop_app
check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -i "camera\|record\|limit\|panel" | tail -80
  exit 1
fi
