#!/usr/bin/env bash
# Screen recordings on a Wayland session: a headless sway with XWayland, where
# kivra runs as an X11 client, the real desktop portal whose screen casts are
# the tests' stand-in backend's, each a PipeWire node of
# kivra-test-pipewire-source (a picture whose blocks tell the frame's number
# and its place on the screen). The stored recordings show that picture, its
# frame numbers increasing and the area cropped at its place, as long as the
# recording ran, started by shortcut or from the status menu, stopped by
# shortcut, from the control panel or by the desktop closing the screen cast
# session (the user's stop: no alert); the second recording brings back the
# desktop's token and is not asked again. A refused screen cast is the alert,
# a stream the desktop ends keeps what was recorded, a missing PipeWire is an
# alert that names it; the X11 grab is never started.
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
# frames_of <file> <width> <height>: "frame N at X Y" for four frames a second
# of the file, brought back to the size recorded (a movie's quality and a GIF
# may scale it down).
frames_of() {
  ffmpeg -v error -i "$1" -vf "fps=4,scale=$2:$3:flags=bicubic" -f rawvideo -pix_fmt rgb24 - |
    python3 "$frames_reader" "$2" "$3"
}
# increasing <frames file>: more than one frame, every one readable, the numbers growing.
increasing() { awk '$2 == "?" || (NR > 1 && $2 + 0 <= last) { bad = 1 } { last = $2 + 0 } END { exit bad || NR < 2 }' "$1"; }
# placed <frames file> <x> <y>: every frame's corner there (within 2 pixels of scaling).
placed() {
  awk -v x="$2" -v y="$3" 'function off(a, b) { return a - b > 2 || b - a > 2 }
    off($4, x) || off($5, y) { bad = 1 } END { exit bad || NR < 1 }' "$1"
}

# record <n> <full|area> <video|gif> <start road> <stop road> <what>: the n-th
# recording. Started by "shortcut" (the desktop's: the instant one for the
# whole screen, the record one twice for the area, the GIF command twice for
# an area GIF) or from the "tray" (the status menu's Record Screen, then the
# area's Record button); paused for a second when it is a full-screen video
# started by shortcut; stopped after 3 s by the record "shortcut", from the
# "panel" (a click on its Stop through the pointer) or by the desktop that
# "closed" the screen cast session (the user's stop: no alert). Its drop is
# checked for length, picture and place.
record() {
  local n="$1" kind="$2" type="$3" begin="$4" end="$5" what="$6" action file width height x y start ran paused=0 duration
  if [ "$type" = video ]; then action=vi file="$work/rec$n.mp4"; else action=gi file="$work/rec$n.gif"; fi
  set_default recordScreenInHD "$([ "$type" = video ] && echo true || echo false)"
  local areas; areas="$(count_logged '[recorder] area window shown')"
  if [ "$begin" = tray ]; then
    check "$what: the status menu's Record Screen is clicked" click_menu_entry "Record Screen"
    check "$what: the area opens" wait_for 15 logged_more '[recorder] area window shown' "$areas"
    sleep 0.5
    check "$what: the area's Record button is clicked" click_record_button
  elif [ "$kind" = full ]; then
    check "$what: the desktop presses the instant-recording shortcut" press_portal_shortcut instantRecordingShortcut
  elif [ "$type" = video ]; then
    check "$what: the desktop presses the record shortcut" press_portal_shortcut recordScreenShortcut
    check "$what: the area opens" wait_for 15 logged_more '[recorder] area window shown' "$areas"
    sleep 0.5
    press_portal_shortcut recordScreenShortcut
  else
    # The GIF shortcut has no keys unless the user gives it some: its command.
    check "$what: the GIF command runs" "$kivra" --shortcut recordScreenGifShortcut
    check "$what: the area opens" wait_for 15 logged_more '[recorder] area window shown' "$areas"
    sleep 0.5
    "$kivra" --shortcut recordScreenGifShortcut
  fi
  check "$what: the recording starts" wait_for 40 recordings_started "$n"
  sleep 1.5
  if [ "$kind" = full ] && [ "$type" = video ] && [ "$begin" = shortcut ]; then
    local pauses; pauses="$(count_logged '[recorder] Recording paused')"
    press_portal_shortcut pauseRecordingShortcut
    check "$what: the pause shortcut pauses" wait_for 10 logged_more '[recorder] Recording paused' "$pauses"
    paused="$(now)"
    sleep 1
    press_portal_shortcut pauseRecordingShortcut
    check "$what: the pause shortcut resumes" wait_for 10 logged_more '[recorder] Recording resumed' "$pauses"
    paused="$(awk -v a="$(now)" -v b="$paused" 'BEGIN { printf "%.3f", a - b }')"
  fi
  sleep 1.5
  wayland_shot "$work/rec$n-desktop.png"
  [ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$work/rec$n-desktop.png" "$KIVRA_TEST_SCREENSHOTS/wayland-recording-$n.png"
  if [ "$kind" = area ]; then
    # The screen cast sees every window: nothing of the chooser may stay over the area.
    check "$what: the area shows the desktop while it records, not the chooser" \
      wait_for 5 area_shows_desktop "$work/rec$n-desktop.png"
  fi
  local alerts pauses_before closings
  alerts="$(count_logged '[alert] shown:')" pauses_before="$(count_logged '[recorder] Recording paused')"
  closings="$(count_logged '[portal] the desktop closed screen cast session')"
  case "$end" in
    shortcut) check "$what: the record shortcut stops it" press_portal_shortcut recordScreenShortcut ;;
    panel) check "$what: a click on the panel's Stop" click_panel_stop ;;
    closed)
      check "$what: the desktop closes the screen cast session" close_screen_cast
      check "$what: kivra hears the desktop close it" \
        wait_for 10 logged_more '[portal] the desktop closed screen cast session' "$closings"
      ;;
  esac
  check "$what: it finishes" wait_for 15 recordings_finished "$n"
  check "$what: no pause on the way" test "$(count_logged '[recorder] Recording paused')" -eq "$pauses_before"
  check "$what: no alert" test "$(count_logged '[alert] shown:')" -eq "$alerts"
  start="$(log_time '[recorder] first video buffer' "$n")"
  ran="$(awk -v a="$(log_time '[recorder] finishing the recording' "$n")" -v b="$start" -v p="$paused" \
    'BEGIN { printf "%.3f", a - b - p }')"
  expect_recording "$n" "$action" "$what" "$file"
  duration="$(media_duration "$file")"
  check "$what: lasts as long as it recorded (${duration:-none} s, recorded $ran s)" within "${duration:-0}" "$ran" 1
  if [ "$kind" = full ]; then x=0 y=0 width=1280 height=800; else x=$area_x y=$area_y width=$area_width height=$area_height; fi
  frames_of "$file" "$width" "$height" >"$work/rec$n.frames"
  check "$what: every frame shows the desktop's picture, numbers increasing, no hole ($(wc -l <"$work/rec$n.frames") read: $(awk '{ printf "%s ", $2 }' "$work/rec$n.frames" | head -c 120))" \
    increasing "$work/rec$n.frames"
  check "$what: the frames start at $x,$y of the screen ($(head -n 1 "$work/rec$n.frames"))" \
    placed "$work/rec$n.frames" "$x" "$y"
  ffmpeg -v error -y -ss 1 -i "$file" -frames:v 1 "$work/rec$n-frame.png"
  [ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$work/rec$n-frame.png" "$KIVRA_TEST_SCREENSHOTS/wayland-record-$n.png"
}
# click_panel_stop: the pointer comes into the collapsed panel's main button
# from outside and clicks its Stop, the left part of the button. The bar opens
# under the pointer as it comes in (the pointer's moves reach the compositor
# one by one, slower than on X11), and opened it has Pause where the
# collapsed button's right part was, Stop still at its left. On a busy
# machine sway may place or map the panel after kivra logged it, and the click
# then lands beside it: as a user would, the test clicks again, at most three
# times, until kivra starts finishing the recording.
click_panel_stop() {
  local x y w h try finishing
  finishing="$(count_logged '[recorder] finishing the recording')"
  for try in 1 2 3; do
    read -r x y w h < <(panel_button) || { echo "no panel button logged"; return 1; }
    xdotool mousemove 5 790
    sleep 0.3
    xdotool mousemove $((x + w / 4)) $((y + h / 2)) click 1
    wait_for 5 logged_more '[recorder] finishing the recording' "$finishing" && return 0
    echo "the click on Stop at $((x + w / 4)),$((y + h / 2)) (try $try) did not stop the recording"
  done
  return 1
}
# The default area: two thirds of the 1280x800 screen, centred.
area_x=213 area_y=133 area_width=853 area_height=533

# area_shows_desktop <shot>: (re)takes the shot; points along the inside of
# the area's edges show what the desktop showed there before any recording
# ($work/desktop.png). Not its centre: a GIF's control panel sits there.
area_shows_desktop() {
  wayland_shot "$1"
  local point px py
  for point in 20,20 $((area_width / 2)),20 $((area_width - 20)),20 20,$((area_height / 2)) \
    $((area_width - 20)),$((area_height / 2)) 20,$((area_height - 20)) \
    $((area_width / 2)),$((area_height - 20)) $((area_width - 20)),$((area_height - 20)); do
    px=$((area_x + ${point%,*})) py=$((area_y + ${point#*,}))
    [ "$(pixel "$1" "$px" "$py")" = "$(pixel "$work/desktop.png" "$px" "$py")" ] || return 1
  done
}

check "kivra starts" start_app
check "kivra knows the session" logged "[launch] session: Wayland"
sign_in_by_address
check "the shortcuts go to the desktop" wait_for 20 logged "[shortcuts] the desktop bound"
sleep 1.5
hidden || press_portal_shortcut toggleWindowShortcut
check "the main window is out of the way" wait_for 10 hidden
wayland_shot "$work/desktop.png"

n=0
# Videos. The whole screen first: after an area, the instant shortcut records that area again.
n=$((n + 1)); record $n full video shortcut shortcut "full screen, video"
selections="$(screen_cast_selections)"
check "the first screen cast was asked, embedding the pointer, to be kept ($selections)" \
  grep -q 'cursor_mode=2 persist_mode=2 restore=none' <<<"$selections"
check "the desktop asked the first time" grep -q "screen cast asked" "$work/portal-standin.log"
n=$((n + 1)); record $n area video tray panel "area, video from the tray"
selections="$(screen_cast_selections | tail -n 1)"
check "the second screen cast brings the desktop's token ($selections)" \
  grep -q 'persist_mode=2 restore=screen-' <<<"$selections"
check "the stand-in restored it without asking" grep -q "restored from screen-1 without asking" "$work/portal-standin.log"
check "only the first screen cast was asked" test "$(grep -c 'screen cast asked' "$work/portal-standin.log")" -eq 1

# The producer stops mid-recording: the recording stops and keeps what it had.
n=$((n + 1))
press_portal_shortcut instantRecordingShortcut
check "stream ended: a recording starts" wait_for 40 recordings_started "$n"
sleep 2
check "stream ended: the desktop's stream ends" stop_screen_cast_stream
check "stream ended: the recording finishes by itself" wait_for 20 recordings_finished "$n"
expect_recording "$n" vi "stream ended" "$work/ended.mp4"
start="$(log_time '[recorder] first video buffer' "$n")"
ran="$(awk -v a="$(log_time '[recorder] finishing the recording' "$n")" -v b="$start" 'BEGIN { printf "%.3f", a - b }')"
duration="$(media_duration "$work/ended.mp4")"
check "stream ended: the recording keeps what it had (${duration:-none} s, ran $ran s)" within "${duration:-0}" "$ran" 1
check "stream ended: the alert says the recording stopped" wait_for 10 logged "[alert] shown: Recording has stopped due to:"
check "stream ended: the alert is on the screen" wait_for 10 alert_shown
xdotool key --clearmodifiers Return
check "stream ended: OK closes the alert" wait_for 10 no_alert
# The desktop closes the session (its stop pressed): the user's stop.
n=$((n + 1)); record $n area video shortcut closed "area, video the desktop closed"
stop_app

# GIFs, on a desktop that forgot Kivra's answer: first it refuses.
set_default recordScreenInHD false
set_default screenCastRestoreToken '""'
set_default savedArea '{}'
check "kivra starts again" start_app
check "the shortcuts go to the desktop again" wait_for 30 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[shortcuts] the desktop bound') -ge 2 ]"
sleep 1.5
hidden || press_portal_shortcut toggleWindowShortcut
check "the refusing stand-in" refuse_screen_cast true
alerts="$(failed_alerts)"
press_portal_shortcut instantRecordingShortcut
check "a refused screen cast is the alert" wait_for 40 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[alert] shown: Screen Recording Failed') -gt $alerts ]"
check "the alert names the refusal" logged "Kivra may not record the screen: the screen cast did not start: the request was refused on the desktop (portal response 1)"
sleep 1
wayland_shot "$work/refused.png"
[ -n "${KIVRA_TEST_SCREENSHOTS:-}" ] && cp "$work/refused.png" "$KIVRA_TEST_SCREENSHOTS/wayland-record-refused.png"
check "no drop for the refused recording" test "$(drop_count)" -eq "$n"
refuse_screen_cast false
xdotool key --clearmodifiers Return
sleep 1
n=$((n + 1)); record $n full gif shortcut panel "full screen, GIF"
n=$((n + 1)); record $n area gif shortcut shortcut "area, GIF"

check "no X11 grab was ever started" sh -c "! cat '$logs'/kivra-*.log | grep -qF '[re] screen area:'"
stop_app

# Without PipeWire's library: the alert names it, nothing hangs.
mkdir -p "$work/nopipewire"
: >"$work/nopipewire/libpipewire-0.3.so.0"
alerts="$(failed_alerts)"
LD_LIBRARY_PATH="$work/nopipewire" start_app
check "the shortcuts go to the desktop a third time" wait_for 30 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[shortcuts] the desktop bound') -ge 3 ]"
sleep 1.5
hidden || press_portal_shortcut toggleWindowShortcut
press_portal_shortcut instantRecordingShortcut
check "without PipeWire the recording is the alert" wait_for 40 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[alert] shown: Screen Recording Failed') -gt $alerts ]"
check "the alert names PipeWire" logged "Kivra cannot record the screen: PipeWire is not installed"
check "still no X11 grab" sh -c "! cat '$logs'/kivra-*.log | grep -qF '[re] screen area:'"
check "no drop without PipeWire" test "$(drop_count)" -eq "$n"
stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action; echo "--- stand-in"; tail -40 "$work/portal-standin.log"
  echo "--- portal"; tail -20 "$work/portal.log"; echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -F -e '[re]' -e '[portal]' -e '[recorder]' -e '[alert]' | tail -120
  exit 1
fi
echo "wayland recordings: all checks passed"
