#!/usr/bin/env bash
# The drops list during a screen recording, as a user meets it, under Xvfb with
# a sound server of our own and the local service:
# - the instant-recording shortcut of a fresh session records the whole screen;
# - a click on the status item's icon (not on the recording indicator beside
#   it, whose button finishes the recording) opens the main window, whose drops
#   list shows the recording across its top: a red dot, "Recording", the
#   elapsed time, which runs on, "Pause" and "Stop";
# - the view's "Pause" pauses the recording: the view reads "Resume" and the
#   floating control panel loses its recording colour; "Resume" resumes it;
# - the view's "Stop" finishes the recording: the view and the panel go, and
#   one "vi" drop comes up whose file is an MP4.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
. "$(dirname "$0")/recording.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test other server service pulse_pid

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_pulse
start_local_service
new_user
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true

# A window to record, away from the main window under the status item.
xmessage -geometry 300x120+100+500 "something to record" &
other=$!

button_reads() { # <title> [<times>]: the view's pause button took that title (that often)
  [ "$(count_logged "[drops list] recording view: the pause button reads \"$1\"")" -ge "${2:-1}" ]
}
# panel_pink <png>: how many pixels of the floating control panel have the
# recording colour (its Stop button while it records, none while paused).
panel_pink() { colour_count "$1" "$(window_named '^Kivra Recording Controls$')" 'rgb(255,42,103)'; }

check "kivra starts" start_app
sign_in_by_address
check "the shortcuts are bound" wait_for 30 logged "[shortcuts] registering the global shortcuts"
sleep 1.5
hidden || xdotool key --clearmodifiers ctrl+alt+c
check "the main window is closed before the recording" wait_for 10 hidden

# --- The recording: a fresh session's instant recording takes the whole
# screen at once (after a region, it would record that region again).
xdotool key --clearmodifiers super+shift+i
check "the instant recording starts" wait_for 40 recordings_started 1
check "it records the whole screen" logged "[recorder] full-screen recording of screen"
check "the control panel is on the screen" wait_for 15 sh -c "xdotool search --onlyvisible --name '^Kivra Recording Controls\$' >/dev/null"
check "the drops list made its recording view, reading \"Pause\"" wait_for 10 button_reads Pause

# --- The main window from a click on the status item's icon.
click_status_item
check "a click on the status item's icon opens the main window while recording" wait_for 15 shown
check "the drops list shows the recording" wait_for 15 logged "[drops list] recording shown: "
sleep 1
shot drops-list-recording
read -r tx ty tw th < <(drops_view_on_screen time)
time_before="$(crop_sum "$work/drops-list-recording.png" "$tx" "$ty" "$tw" "$th")"
pink="$(panel_pink "$work/drops-list-recording.png")"
check "the control panel shows the recording colour while recording ($pink pixels)" test "$pink" -gt 100
sleep 1.5
shot drops-list-recording-later
check "the elapsed time runs on in the view" test \
  "$(crop_sum "$work/drops-list-recording-later.png" "$tx" "$ty" "$tw" "$th")" != "$time_before"

# --- Pause and Resume from the view.
click_drops_view "Pause button"
check "the view's Pause pauses the recording" wait_for 15 logged "[recorder] Recording paused"
check "the view then reads \"Resume\"" wait_for 10 button_reads Resume
sleep 1
shot drops-list-paused
pink="$(panel_pink "$work/drops-list-paused.png")"
check "the control panel shows the pause: no recording colour ($pink pixels)" test "$pink" -lt 10
check "the main window stays open while paused" shown
click_drops_view "Pause button"
check "the view's Resume resumes the recording" wait_for 15 logged "[recorder] Recording resumed"
check "the view reads \"Pause\" again" wait_for 10 button_reads Pause 2
sleep 1.5
shot drops-list-resumed
pink="$(panel_pink "$work/drops-list-resumed.png")"
check "the control panel records again ($pink pixels)" test "$pink" -gt 100

# --- Stop from the view: one "vi" drop, an MP4, and the view goes.
click_drops_view "Stop button"
check "the view's Stop finishes the recording" wait_for 15 recordings_finished 1
check "the view leaves the drops list" wait_for 15 logged "[drops list] recording taken away"
check "the control panel goes" wait_for 15 sh -c "! xdotool search --onlyvisible --name '^Kivra Recording Controls\$' >/dev/null"
expect_recording 1 vi "stopped from the drops list" "$work/stopped.mp4"
check "the uploaded recording is an MP4" is_mp4 "$work/stopped.mp4"
check "the uploaded recording has a picture ($(media_duration "$work/stopped.mp4") s)" \
  longer_than "$(video_frames "$work/stopped.mp4")" 1
sleep 1
shot drops-list-after

kill "$other" 2>/dev/null
check "kivra stops" stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action
  echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -i "record\|\[re\]\|drops list\|main window\|statusitem\|upload" | tail -120
  exit 1
fi
