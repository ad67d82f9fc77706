#!/usr/bin/env bash
# Recordings as a user makes them, under Xvfb with a sound server of our own and
# the local service, on a plan whose recording limits are 5 s:
# - the tray's "Record Screen" records a video and leaves the video setting on;
# - {video, GIF} x {still screen, moving screen} x {stopped by the shortcut,
#   stopped by the plan's limit}: each uploads a movie or GIF as long as the
#   time recorded (within 0.5 s) with more than one frame;
# - during a recording the status item stays on the screen and a click on its
#   indicator finishes the recording;
# - signing out in the middle of a recording cancels it and uploads nothing.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
. "$(dirname "$0")/recording.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test other mover server service pulse_pid

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_pulse
start_local_service
new_user '{"recording_limit": 5, "gif_recording_limit": 5}'
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true
# The limit finishes the recording at once (the prompt is another test's).
set_default shouldPromptOnLimitReached false
# The GIF recording's shortcut: Super+Shift+9.
set_default recordScreenGifShortcut "{\"\$data\": \"$(printf '{"keyCode":25,"modifierFlags":1179648}' | base64 -w0)\"}"

# A window in the middle of the screen, inside the default recording area.
xmessage -geometry 300x120+490+340 "something to record" &
other=$!

check "kivra starts" start_app
sign_in_by_address
check "the shortcuts are bound" wait_for 30 logged "[shortcuts] registering the global shortcuts"
sleep 1.5
hidden || xdotool key --clearmodifiers ctrl+alt+c
wait_for 10 hidden

# --- The tray's "Record Screen": the area opens, its Record button starts it.
open_status_menu
shot status-menu
click_status_menu_item "Record Screen"
check "the tray's Record Screen opens the recording area" wait_for 15 area_shown 1
sleep 0.5
shot recording-area
click_record_button
check "the Record button under the area starts the recording" wait_for 40 recordings_started 1
sleep 2.5
xdotool key --clearmodifiers super+shift+6
expect_recording 1 vi "the tray's Record Screen" "$work/tray.mp4"
check "the tray's recording is a video (mp4)" is_mp4 "$work/tray.mp4"
check "the tray leaves the video setting on" setting_is recordScreenInHD true

# --- The table.
n=1
for kind in video gif; do
  for screen in still moving; do
    for stop in shortcut limit; do
      n=$((n + 1))
      record_case "$n" "$kind" "$screen" "$stop"
    done
  done
done

# --- The status item while recording: it stays on the screen with the
# elapsed time, and a click on its indicator finishes the recording.
n=$((n + 1))
xdotool key --clearmodifiers super+shift+6
check "status item road: the area opens" wait_for 15 area_shown "$n"
sleep 0.5
xdotool key --clearmodifiers super+shift+6
check "status item road: the recording starts" wait_for 40 recordings_started "$n"
sleep 2
shot recording-status-item
check "the status item stays on the screen while recording ($(status_item_geometry))" status_item_on_screen
click_recording_indicator
check "a click on the status item's indicator finishes the recording" wait_for 15 recordings_finished "$n"
expect_recording "$n" vi "stopped from the status item" "$work/status-item.mp4"

# --- Sign-out in the middle of a recording: cancelled, nothing uploaded.
drops_before="$(drop_count)"
cancels="$(count_logged '[recorder] recording cancelled')"
xdotool key --clearmodifiers super+shift+6
check "sign-out road: the area opens" wait_for 15 area_shown $((n + 1))
sleep 0.5
xdotool key --clearmodifiers super+shift+6
check "sign-out road: the recording starts" wait_for 40 recordings_started $((n + 1))
sleep 1
open_status_menu
shot status-menu-while-recording
click_status_menu_item "Sign Out"
check "signing out cancels the recording" wait_for 15 sh -c \
  "[ \$(cat '$logs'/kivra-*.log | grep -cF '[recorder] recording cancelled') -gt $cancels ]"
check "the account is gone: the sign-in window comes up" wait_for 15 sh -c \
  "xdotool search --onlyvisible --name '^Sign in to Kivra\$' >/dev/null"
shot signed-out
sleep 3
check "nothing was uploaded after the sign-out ($(drop_count) drops, $drops_before before)" \
  test "$(drop_count)" -eq "$drops_before"
check "no recording is left running" test "$(count_logged '[recorder] finishing the recording')" -eq "$n"

kill "$other" 2>/dev/null
check "kivra stops" stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action
  echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -i "record\|\[re\]\|sc\]\|upload\|gif" | tail -120
  exit 1
fi
