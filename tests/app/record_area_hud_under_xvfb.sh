#!/usr/bin/env bash
# The recording area's HUD, Record From Camera without a camera, and the
# setup's Camera Only with a test camera, as a user meets them under Xvfb with
# the local service:
# - tray › Record Screen opens the area with the HUD: its key hints, its window
#   and cancel buttons, no previous area before a first recording, no settings
#   and no mode switch; the window button, then a click on a window, makes that
#   window the area and the area's Record button records it (the movie has the
#   window's size);
# - the next area has the previous-area button: a drag shows the size beside
#   the pointer (not where it began), the button brings the recorded area back,
#   and the cancel button cancels: nothing more is uploaded;
# - Record From Camera with no camera shows one alert, "No camera found";
# - with a test camera (a lavfi source named by KIVRA_CAMERA_INPUT), the
#   setup's Camera Only shows one control panel, docked under the camera
#   window; Full Screen brings the setup's own panel back, again one.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
. "$(dirname "$0")/recording.sh"
. "$(dirname "$0")/status_menu.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service pulse_pid target

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_pulse
start_local_service
new_user
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true
set_default recordWithSound false
export KIVRA_CAMERA_INPUT=""

# hud_place <name>: "x y w h" of the HUD's button as kivra last logged it.
hud_line() { cat "$logs"/kivra-*.log | grep -F '[recorder] area HUD: ' | tail -n 1; }
hud_place() {
  hud_line | sed 's/.*area HUD: //' | tr ';' '\n' | sed 's/^ //' |
    awk -F'@' -v name="$1" '$1 == name { split($2, r, ","); print r[1], r[2], r[3], r[4]; exit }'
}
has_hud_button() { [ -n "$(hud_place "$1")" ]; }
click_hud() {
  local x y w h
  read -r x y w h < <(hud_place "$1")
  [ -n "${h:-}" ] || { echo "no HUD button \"$1\" in: $(hud_line)"; return 1; }
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.3 click 1
}
huds_logged() { [ "$(count_logged '[recorder] area HUD: ')" -ge "$1" ]; }
area_gone() { ! xwininfo -root -tree | grep -qF '"Kivra Recording Area"'; }
# bright_in <png> <x> <y> <w> <h>: the region holds light pixels (white text
# over the dimmed screen).
bright_in() {
  local max
  max="$(convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -format '%[fx:maxima]' info:)"
  awk -v m="$max" 'BEGIN { exit !(m > 0.8) }'
}
# even_in <png> <x> <y> <w> <h>: the region is one colour (nothing drawn there).
even_in() {
  local deviation
  deviation="$(convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:)"
  awk -v d="$deviation" 'BEGIN { exit !(d < 0.01) }'
}
movie_size() { ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$1"; }
open_area() { # <n>: the n-th area, from the status menu
  check "tray › Record Screen" wait_for 30 click_menu_entry "Record Screen"
  check "the area opens" wait_for 15 area_shown "$1"
  check "its HUD shows" wait_for 10 huds_logged "$1"
  sleep 0.5
}

check "kivra starts" start_app
sign_in_by_address
sleep 1
hidden || xdotool key --clearmodifiers ctrl+alt+c
wait_for 10 hidden

# A window to pick, of a size the recording keeps (at least 300 x 300).
xmessage -bg '#3070d0' -fg white -geometry 480x360+120+140 -title Target "a window to record" &
target=$!
wait_for 10 sh -c "xwininfo -root -tree | grep -qF '\"Target\"'"
sleep 0.5
# Where the window's inside is: its corner (as xwininfo gives it) and border.
target_info="$(xwininfo -name Target)"
info() { awk -F: -v key="$1" '$1 ~ key { gsub(/ /, "", $2); print $2; exit }' <<<"$target_info"; }
border=$(info 'Border width')
target_size="$(info Width)x$(info Height)"
target_area="$(($(info 'Absolute upper-left X') + border)),$(($(info 'Absolute upper-left Y') + border)),$(info Width),$(info Height)"

# 1. The HUD, the window button and Record.
open_area 1
shot hud-first
check "the HUD has a window button" has_hud_button window
check "and a cancel button" has_hud_button cancel
check "no previous area before a first recording" test -z "$(hud_place previous)"
check "no settings button on a recording's HUD" test -z "$(hud_place settings)"
# The hints: white text in the middle of the screen, above the buttons.
read -r wx wy _ _ < <(hud_place window)
check "the key hints show above the buttons" bright_in "$work/hud-first.png" 240 $((wy - 90)) 800 80
# The screenshot's mode switch would sit 30 above the bottom, 765 wide.
check "no mode switch at the bottom" even_in "$work/hud-first.png" 300 725 680 40
check "the window button" click_hud window
check "the window mode begins" wait_for 5 logged "[recorder] choosing a window to record"
xdotool mousemove 360 320
sleep 0.5
shot hud-window-mode
check "a click on the window takes it" xdotool click 1
check "the window is the area ($target_area)" wait_for 5 logged "[recorder] window chosen: $target_area"
sleep 0.5
shot hud-window-chosen
# The Record button sits centred under the area.
check "Record" xdotool mousemove 360 530 sleep 0.3 click 1
check "the recording starts" wait_for 40 recordings_started 1
sleep 2
check "the record key finishes it" press_record_key
check "it finishes" wait_for 30 recordings_finished 1
expect_recording 1 vi "the window's recording" "$work/window.mp4"
check "the movie is the window's size ($(movie_size "$work/window.mp4"))" test "$(movie_size "$work/window.mp4")" = "$target_size"

# 2. The previous area, the size beside the pointer, cancel.
open_area 2
check "the previous-area button is offered now" has_hud_button previous
xdotool mousemove 200 130 mousedown 1 mousemove 400 300 mousemove 620 450
sleep 0.5
shot hud-drag
# The label sits 8 right of the pointer, its bottom edge 22 below it.
convert "$work/hud-drag.png" -crop 90x20+628+452 +repage "$work/label.png"
xdotool mouseup 1
check "the drag draws the area" wait_for 5 logged "[recorder] area drawn: 200,130,420,320"
check "the size label shows while dragging" bright_in "$work/hud-drag.png" 628 452 60 20
# Drawn again from elsewhere to the same size: the same label (the origin
# changed, so a label showing it would differ).
xdotool mousemove 300 200 mousedown 1 mousemove 500 350 mousemove 720 520
sleep 0.5
shot hud-drag-again
convert "$work/hud-drag-again.png" -crop 90x20+728+522 +repage "$work/label-again.png"
xdotool mouseup 1
check "the second drag draws its area" wait_for 5 logged "[recorder] area drawn: 300,200,420,320"
check "the label shows the size both times" \
  test "$(compare -metric AE "$work/label.png" "$work/label-again.png" null: 2>&1)" = 0
check "the previous area button" click_hud previous
check "brings the recorded area back" wait_for 5 logged "[recorder] previous area chosen: $target_area"
sleep 0.5
shot hud-previous
check "the cancel button" click_hud cancel
check "cancels" wait_for 10 logged "[recorder] area selection closed: the pending recording is cancelled"
check "the area goes" wait_for 10 area_gone
check "nothing more is uploaded" test "$(drop_count)" -eq 1
end_process "$target"
target=""

# 3. Record From Camera with no camera.
check "tray › Record From Camera" wait_for 30 click_menu_entry "Record From Camera"
check "an alert shows" wait_for 10 alert_shown
sleep 1
shot no-camera
check "one alert" test "$(alert_windows | wc -l)" -eq 1
check "it says \"No camera found\"" logged "[permissions] settings for x-apple.systempreferences:com.apple.preference.security?Privacy_Camera: No camera found"
check "no camera permission asked for" test "$(count_logged 'Camera permission required')" -eq 0
check "OK" click_ok "$(alert_windows | head -n 1)"
check "the alert goes" wait_for 10 no_alert
sleep 1
check "and no other follows" no_alert
check "no camera window" test -z "$(window_named '^Kivra Camera Recording$')"
check "kivra stops" stop_app
check_exit_code

# 4. A test camera: the setup's Camera Only shows one panel.
export KIVRA_CAMERA_INPUT="lavfi:testsrc=size=640x360:rate=30,realtime"
check "kivra starts with a camera" start_app
check "the drops list is shown" wait_for 15 logged "[main window] the drops list is shown"
panels() { xdotool search --onlyvisible --name '^Kivra Recording Controls$' 2>/dev/null | wc -l; }
one_panel() { [ "$(panels)" -eq 1 ]; }
mode_logged() { [ -n "$(setup_button_place "$1")" ]; }
# The microphone hears a tone: a silent one would be asked about first.
play_tone mic 440
for _ in 1 2 3; do
  show_drops_window
  click_tile 0
  wait_for 10 logged "[main window] recording setup shown" && break
done
check "the recording setup opens" wait_for 10 logged "[main window] recording setup shown"
check "the setup's panel shows" wait_for 10 one_panel
check "the setup says where Camera Only is" wait_for 10 mode_logged "Camera Only"
check "Camera Only" click_setup_button "Camera Only"
check "the camera window shows" wait_for 20 camera_shown
check "the setup's panel is the camera's" wait_for 10 logged "[camera window] the recording setup's control panel is the camera's"
check "it docks under the camera window" wait_for 10 docked
sleep 1
shot camera-only-setup
check "one panel on screen ($(panels))" one_panel
check "Full Screen" click_setup_button "Full Screen"
check "the camera window goes" wait_for 10 camera_gone
check "the panel is back in the setup" wait_for 10 logged "[camera window] the control panel is back in the recording setup"
sleep 1
shot camera-only-back
check "one panel on screen again ($(panels))" one_panel

# The reused panel records: Start, then Finish on it.
check "Camera Only again" click_setup_button "Camera Only"
check "the camera window shows again" wait_for 20 camera_shown
check "docked again" wait_for 10 docked
check "the panel is ready" wait_for 20 panel_state_is 1
check "Start on the panel" click_control main
check "the camera recording starts" wait_for 20 logged "[camera recording] started: "
check "the panel shows it recording" wait_for 10 panel_state_is 2
check "still one panel while recording ($(panels))" one_panel
check "the setup closes as the recording starts" wait_for 10 hidden
sleep 2
shot camera-only-recording
check "Finish on the panel" click_control main
check "the camera recording finishes" wait_for 15 logged "[camera recording] finished (recording_controls)"
check "the camera window goes at the end" wait_for 10 camera_gone
expect_recording 2 vi "the camera recording on the setup's panel" "$work/camera.mp4"
check "an MP4" is_mp4 "$work/camera.mp4"
sleep 1
shot camera-only-finished
check "no panel left behind ($(panels))" test "$(panels)" -le 1
stop_tones

check "kivra stops" stop_app
check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -i "recorder\|camera\|permission\|panel\|alert" | tail -80
  exit 1
fi
