#!/usr/bin/env bash
# The main window's GIF tile, then the setup's "Select Region", under Xvfb with
# openbox: the floating panel goes from the screen whole (no black rectangle
# left where it was, none over the main window), "Start recording" opens the
# area overlay, its Record button starts the GIF with the floating panel
# outside the area, and the record key finishes it into a "gi" drop. Then the
# GIF tile's Full Screen runs into the plan's 5 s GIF limit: the panel shows
# it (Finish, the upgrade prompt), the time stands still, and the record key
# finishes a 5 s GIF.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
. "$(dirname "$0")/recording.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service pulse_pid wm

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
check "openbox starts" start_openbox
start_pulse
start_local_service
new_user '{"gif_recording_limit": 5}'
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true
set_default recordWithSound false
# A white root window: anything black on it is ours.
xsetroot -solid white

panel_window() { window_named '^Kivra Recording Controls$'; }
panel_hidden() { [ -z "$(panel_window)" ]; }
# black_pixels <png>: how many pixels of the picture are black.
black_pixels() {
  convert "$1" -fuzz 2% -fill white +opaque black -fill black -opaque black -negate \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}

check "kivra starts" start_app
sign_in_by_address
check "the drops list is shown" wait_for 15 logged "[main window] the drops list is shown"
for _ in 1 2 3; do
  show_drops_window
  click_tile 2
  wait_for 10 logged "[main window] recording setup shown" && break
done
check "the GIF tile opens the recording setup" wait_for 10 logged "[main window] recording setup shown"
check "the setup says where Select Region is" wait_for 15 sh -c \
  "grep -qsF '[recording setup] Select Region button at' '$logs'/kivra-*.log"
sleep 1
shot gif-setup
before="$(black_pixels "$work/gif-setup.png")"

check "Select Region is clicked" click_setup_button "Select Region"
check "the floating panel leaves the screen" wait_for 10 panel_hidden
sleep 1
shot gif-setup-select-region
after="$(black_pixels "$work/gif-setup-select-region.png")"
check "no black rectangle is left on the screen ($after black pixels, $before before)" \
  test "$after" -le $((before + 50))

check "the setup's Start recording button takes clicks" wait_for 30 start_button_ready 0
check "Start recording is clicked" press_start_recording
check "the area overlay opens" wait_for 15 sh -c \
  "cat '$logs'/kivra-*.log | grep -F '[recorder] area window shown' | grep -vqF '(whole screen)'"
sleep 1
shot gif-region-area
click_record_button
check "its Record button starts the GIF" wait_for 40 recordings_started 1
check "the floating panel shows the region recording" wait_for 15 sh -c \
  "xdotool search --onlyvisible --name '^Kivra Recording Controls\$' >/dev/null"
sleep 1.5
shot gif-region-recording
geometry_of "$(panel_window)"
check "the panel lies below the area ($X $Y ${WIDTH}x$HEIGHT)" test "$Y" -ge 672
xdotool key --clearmodifiers super+shift+6
check "the record key finishes it" wait_for 15 recordings_finished 1
expect_recording 1 gi "the region GIF" "$work/region.gif"
check "... a GIF" is_gif "$work/region.gif"
size="$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$work/region.gif")"
check "... of the area, not the screen ($size)" test "$size" != "1280x800"

# --- Full Screen, to the plan's GIF limit.
setups="$(count_logged '[main window] recording setup shown')"
for _ in 1 2 3; do
  show_drops_window
  click_tile 2
  wait_for 10 setup_opened "$setups" && break
done
check "limit road: the GIF tile opens the setup again" wait_for 10 setup_opened "$setups"
sleep 1
check "limit road: Full Screen is clicked" click_setup_button "Full Screen"
check "limit road: the floating panel comes back" wait_for 10 sh -c \
  "xdotool search --onlyvisible --name '^Kivra Recording Controls\$' >/dev/null"
sleep 1
check "limit road: Start GIF recording takes clicks" wait_for 30 start_button_ready 0
check "limit road: Start GIF recording is clicked" press_start_recording
check "limit road: the GIF records the whole screen" wait_for 40 recordings_started 2
check "limit road: the plan's limit is reached" wait_for 20 logged "[recorder] the plan's recording limit was reached"
check "limit road: the upgrade prompt shows beside the panel" wait_for 10 sh -c \
  "[ -n \"\$(xdotool search --onlyvisible --name '^Kivra Recording Limit\$')\" ]"
sleep 1
shot gif-full-limit
finish="$(colour_count "$work/gif-full-limit.png" "$(panel_window)" 'rgb(220,49,98)')"
check "limit road: the panel's main button turns to Finish ($finish pixels)" test "${finish:-0}" -gt 100
geometry_of "$(status_item)"
first="$(crop_sum "$work/gif-full-limit.png" "$X" "$Y" "$WIDTH" "$HEIGHT")"
sleep 2
shot gif-full-limit-later
check "limit road: the time stands still at the limit" \
  test "$(crop_sum "$work/gif-full-limit-later.png" "$X" "$Y" "$WIDTH" "$HEIGHT")" = "$first"
check "limit road: the recording waits for the user" test "$(count_logged '[recorder] finishing the recording')" -eq 1
check "limit road: the record key is taken" press_record_key
check "limit road: the record key finishes it" wait_for 15 recordings_finished 2
expect_recording 2 gi "limit road: the GIF" "$work/full.gif"
duration="$(media_duration "$work/full.gif")"
check "limit road: it lasts the plan's 5 s (${duration:-none} s)" within "${duration:-0}" 5 0.6

check "kivra stops" stop_app
check_exit_code

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -i "record\|setup\|panel\|main window" | tail -80
  exit 1
fi
