#!/usr/bin/env bash
# Screen recordings on a Wayland session: a headless sway with XWayland, where
# kivra runs as an X11 client, the real desktop portal whose screen casts are
# the tests' stand-in backend's, each a PipeWire node of
# kivra-test-pipewire-source (a picture whose blocks tell the frame's number
# and its place on the screen). The stored recordings show that picture, its
# frame numbers increasing and the area cropped at its place, as long as the
# recording ran; the second recording brings back the desktop's token and is
# not asked again. A refused screen cast is the alert, a stream the desktop
# ends keeps what was recorded, a missing PipeWire is an alert that names it;
# the X11 grab is never started.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/status_menu.sh"
. "$(dirname "$0")/recording.sh"
. "$(dirname "$0")/wayland.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
portal_standin="$3"
pointer_tool="$4"
pipewire_source="$5"
frames_reader="$(dirname "$0")/../support/pipewire/read_test_frames.py"
begin_test server service

make_home
logs="$XDG_STATE_HOME/Kivra/Logs"
start_wayland_session GlobalShortcuts ScreenCast
start_pointer
start_notifier
start_local_service
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true
set_default recordWithSound false
new_user

now() { date +%s.%N; }
logged_more() { [ "$(count_logged "$1")" -gt "$2" ]; } # <text> <count before>
failed_alerts() { count_logged '[alert] shown: Screen Recording Failed'; }
# frames_of <file> <width> <height>: "N X Y" for each readable frame.
frames_of() {
  ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgb24 - | python3 "$frames_reader" "$2" "$3" |
    awk '$2 != "?" { print $2, $4, $5 }'
}
# increasing <frames file>: the numbers grow from frame to frame (or repeat).
increasing() { awk 'NR > 1 && $1 < last { exit 1 } { last = $1 } END { exit NR < 2 }' "$1"; }
placed() { awk -v x="$2" -v y="$3" '$2 != x || $3 != y { exit 1 } END { exit NR < 1 }' "$1"; }

# record <n> <full|area> <video|gif> <what>: the n-th recording, by the
# desktop's shortcut, stopped by the record shortcut after 3 s; its drop is
# checked for length, picture and place.
record() {
  local n="$1" kind="$2" type="$3" what="$4" action file size width height x y start stopped duration
  if [ "$type" = video ]; then action=vi file="$work/rec$n.mp4"; else action=gi file="$work/rec$n.gif"; fi
  set_default recordScreenInHD "$([ "$type" = video ] && echo true || echo false)"
  local areas; areas="$(count_logged '[recorder] area window shown')"
  if [ "$kind" = full ]; then
    check "$what: the desktop presses the instant-recording shortcut" press_portal_shortcut instantRecordingShortcut
  else
    check "$what: the desktop presses the record shortcut" press_portal_shortcut recordScreenShortcut
    check "$what: the area opens" wait_for 15 logged_more '[recorder] area window shown' "$areas"
    sleep 0.5
    press_portal_shortcut recordScreenShortcut
  fi
  check "$what: the recording starts" wait_for 40 recordings_started "$n"
  sleep 3
  wayland_shot "$work/rec$n-desktop.png"
  stopped="$(now)"
  check "$what: the record shortcut stops it" press_portal_shortcut recordScreenShortcut
  check "$what: it finishes" wait_for 15 recordings_finished "$n"
  start="$(log_time '[recorder] first video buffer' "$n")"
  expect_recording "$n" "$action" "$what" "$file"
  duration="$(media_duration "$file")"
  local ran; ran="$(awk -v a="$stopped" -v b="$start" 'BEGIN { printf "%.3f", a - b }')"
  check "$what: lasts as long as it ran (${duration:-none} s, ran $ran s)" within "${duration:-0}" "$ran" 1
  size="$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$file")"
  width="${size%x*}" height="${size#*x}"
  frames_of "$file" "$width" "$height" >"$work/rec$n.frames"
  if [ "$kind" = full ]; then x=0 y=0; else x=$area_x y=$area_y; fi
  check "$what: its frames show the desktop's picture ($(wc -l <"$work/rec$n.frames") read)" \
    test "$(wc -l <"$work/rec$n.frames")" -ge 3
  check "$what: the frame numbers increase ($(head -c 80 "$work/rec$n.frames" | tr '\n' ' '))" increasing "$work/rec$n.frames"
  check "$what: the frames start at $x,$y of the screen ($(head -n 1 "$work/rec$n.frames"))" \
    placed "$work/rec$n.frames" "$x" "$y"
  ffmpeg -v error -y -ss 1 -i "$file" -frames:v 1 "$work/rec$n-frame.png"
  [ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$work/rec$n-frame.png" "$KIVRA_TEST_SCREENSHOTS/wayland-record-$n.png"
}
# The default area: two thirds of the 1280x800 screen, centred.
area_x=213 area_y=133

check "kivra starts" start_app
check "kivra knows the session" logged "[launch] session: Wayland"
sign_in_by_address
check "the shortcuts go to the desktop" wait_for 20 logged "[shortcuts] the desktop bound"

n=0
n=$((n + 1)); record $n full video "full screen, video"
selections="$(screen_cast_selections)"
check "the first screen cast was asked, embedding the pointer, to be kept ($selections)" \
  grep -q 'cursor_mode=2 persist_mode=2 restore=none' <<<"$selections"
n=$((n + 1)); record $n area video "area, video"
selections="$(screen_cast_selections)"
check "the second screen cast brings the desktop's token ($(tail -n 1 <<<"$selections"))" \
  sh -c "tail -n 1 <<<'$selections' | grep -q 'persist_mode=2 restore=' && ! tail -n 1 <<<'$selections' | grep -q 'restore=none'"
check "the stand-in restored it without asking" grep -q restored "$work/portal-standin.log"
n=$((n + 1)); record $n full gif "full screen, GIF"
n=$((n + 1)); record $n area gif "area, GIF"
set_default recordScreenInHD true

# The desktop refuses: the alert with its reason, no recording.
check "the stand-in refuses from now on" refuse_screen_cast true
alerts="$(failed_alerts)"
press_portal_shortcut instantRecordingShortcut
check "a refused screen cast is the alert" wait_for 40 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[alert] shown: Screen Recording Failed') -gt $alerts ]"
check "the alert names the refusal" logged "refused on the desktop (portal response 1)"
wayland_shot "$work/refused.png"
[ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$work/refused.png" "$KIVRA_TEST_SCREENSHOTS/wayland-record-refused.png"
check "no drop for the refused recording" test "$(drops | wc -l)" -eq "$n"
refuse_screen_cast false
xdotool key --clearmodifiers Return
sleep 1

# The producer stops mid-recording: the recording stops and keeps what it had.
n=$((n + 1))
press_portal_shortcut instantRecordingShortcut
check "a recording starts again" wait_for 40 recordings_started "$n"
sleep 2
stopped="$(now)"
check "the desktop's stream ends" stop_screen_cast_stream
check "the ended stream finishes the recording" wait_for 20 recordings_finished "$n"
expect_recording "$n" vi "stream ended" "$work/ended.mp4"
start="$(log_time '[recorder] first video buffer' "$n")"
ran="$(awk -v a="$stopped" -v b="$start" 'BEGIN { printf "%.3f", a - b }')"
duration="$(media_duration "$work/ended.mp4")"
check "the ended recording keeps what it had (${duration:-none} s, ran $ran s)" within "${duration:-0}" "$ran" 1

check "no X11 grab was ever started" sh -c "! cat '$logs'/kivra-*.log | grep -qF '[re] screen area:'"
stop_app

# Without PipeWire's library: the alert names it, nothing hangs.
mkdir -p "$work/nopipewire"
: >"$work/nopipewire/libpipewire-0.3.so.0"
alerts="$(failed_alerts)"
LD_LIBRARY_PATH="$work/nopipewire" start_app
press_portal_shortcut instantRecordingShortcut
check "without PipeWire the recording is the alert" wait_for 40 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[alert] shown: Screen Recording Failed') -gt $alerts ]"
check "the alert names PipeWire" logged "PipeWire is not installed"
check "still no X11 grab" sh -c "! cat '$logs'/kivra-*.log | grep -qF '[re] screen area:'"
stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action; echo "--- stand-in"; tail -40 "$work/portal-standin.log"
  echo "--- portal"; tail -20 "$work/portal.log"; echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -F -e '[re]' -e '[portal]' -e '[recorder]' -e '[alert]' | tail -120
  exit 1
fi
echo "wayland recordings: all checks passed"
