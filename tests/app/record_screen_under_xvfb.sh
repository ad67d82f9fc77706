#!/usr/bin/env bash
# Screen recordings end to end under Xvfb with a sound server of our own and
# the local service: the instant-recording shortcut records the whole screen
# after a countdown of 3, 2, 1; the pause shortcut pauses ("Recording
# paused") and resumes; the record shortcut finishes, and one "vi" drop comes
# up whose MP4 ffprobe reads, with its link on the clipboard. Then a region
# (the record shortcut opens the area, again starts it, again finishes it) and,
# with video recording off, a GIF: a "gi" drop holding a .gif.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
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
set_default showCountDownInHDRecordings true
set_default recordScreenInHD true
new_user

last_drop() { drops --action | tail -n 1; }
expect_drop() { # <n> <action> <what>
  check "$3: a new drop" wait_for 90 has_drops "$1"
  local line; line="$(last_drop)"
  check "$3: action $2 ($line)" test "${line%% *}" = "$2"
}
recording_started() { [ "$(count_logged '[recorder] first video buffer')" -ge "$1" ]; }
# A colourful window so that every recording has something moving.
xmessage -geometry 400x200+200+200 "something to record" &
other=$!

check "kivra starts" start_app
sign_in_by_address
sleep 1.5

# Whole screen through the instant-recording shortcut, countdown 3, 2, 1.
xdotool key --clearmodifiers super+shift+i
check "the instant recording starts" wait_for 40 recording_started 1
for i in 3 2 1; do check "the countdown shows $i" logged "[recorder] countdown $i"; done
sleep 1.5
xdotool key --clearmodifiers super+shift+space
check "the pause shortcut pauses" wait_for 10 logged "[recorder] Recording paused"
sleep 1
xdotool key --clearmodifiers super+shift+space
check "the pause shortcut resumes" wait_for 10 logged "[recorder] Recording resumed"
sleep 1.5
xdotool key --clearmodifiers super+shift+6
check "the record shortcut finishes" wait_for 10 logged "[recorder] finishing the recording"
expect_drop 1 vi "full screen"
save_last_drop "$work/full.mp4"
check "ffprobe reads the full-screen video" ffprobe -v error -show_entries stream=codec_type "$work/full.mp4"
check "the video has a picture" sh -c "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '$work/full.mp4' | grep -qx video"
link="$(last_drop | cut -d' ' -f3)"
check "the recording's link is on the clipboard" wait_for 20 clipboard_is "$link"

# A region: the shortcut opens the area, again starts it, again finishes.
sleep 2
xdotool key --clearmodifiers super+shift+6
check "the region opens" wait_for 15 logged "[recorder] area window shown"
sleep 0.5
xdotool key --clearmodifiers super+shift+6
check "the region recording starts" wait_for 40 recording_started 2
sleep 2
xdotool key --clearmodifiers super+shift+6
expect_drop 2 vi "region"
save_last_drop "$work/region.mp4"
size="$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$work/region.mp4")"
check "the region video is smaller than the screen ($size)" test "$size" != "1280x800"

# A GIF: with video off, the instant recording makes a "gi" drop.
check "kivra stops" stop_app
set_default recordScreenInHD false
set_default showCountDownInHDRecordings false
registered="$(count_logged '[shortcuts] registering the global shortcuts')"
check "kivra starts again" start_app
# The restored account binds the shortcuts a moment after the start.
check "the shortcuts are bound again" wait_for 30 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[shortcuts] registering the global shortcuts') -gt $registered ]"
sleep 1.5
countdowns="$(count_logged '[recorder] countdown 3')"
xdotool key --clearmodifiers super+shift+i
area_opened() { [ "$(count_logged '[recorder] area window shown')" -ge 3 ]; }
wait_for 20 sh -c "grep -qsF '[recorder] first video buffer' '$logs'/kivra-*.log && [ \$(cat '$logs'/kivra-*.log | grep -cF '[recorder] first video buffer') -ge 3 ]" || {
  # The instant recording opened the area: Return starts it.
  wait_for 10 area_opened && sleep 0.5 && xdotool key Return
}
check "the GIF recording starts without a countdown" wait_for 40 recording_started 3
check "no countdown while the setting is off" test "$(count_logged '[recorder] countdown 3')" -eq "$countdowns"
sleep 2
xdotool key --clearmodifiers super+shift+6
expect_drop 3 gi "GIF"
save_last_drop "$work/rec.gif"
check "ffprobe reads a GIF" sh -c "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '$work/rec.gif' | grep -qx gif"

kill "$other" 2>/dev/null
check "kivra stops" stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | grep -i "record\|sc\]\|upload" | tail -80
  exit 1
fi
