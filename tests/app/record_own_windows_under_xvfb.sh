#!/usr/bin/env bash
# Not registered with CTest yet: on a loaded machine its record key and its
# Start click are not yet waited for reliably. Run it by hand:
#   tests/app/record_own_windows_under_xvfb.sh build/source/kivra build/tests/kivra-test-notification-server
# Kivra's own windows and sounds in a recording, under Xvfb (with Composite)
# and a sound server of our own, from the main window's Record tile as a user
# starts a full-screen recording with the control panel on the screen:
# - with "Record Kivra windows" off, no frame of the movie shows the panel: its
#   place shows the desktop behind it; with the setting on, the panel shows;
# - while the computer's sound is recorded, an upload's notice comes without
#   its sound (it would be recorded); after the recording it has it again.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
. "$(dirname "$0")/recording.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test desktop server service pulse_pid

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_pulse
start_local_service
new_user
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true
set_default recordWithSound false
set_default systemAudioFeatureEnabled true
set_default SystemAudioEnabled true

# The desktop: one colour over the whole screen, below every other window.
desk_rgb="51 102 170"
convert -size 1280x800 xc:'#3366aa' "$work/desk.png"
display -geometry +0+0 "$work/desk.png" &
desktop=$!
wait_for 10 sh -c "xdotool search --onlyvisible --name '^ImageMagick: desk.png\$' >/dev/null"

click_tile() { # <index> of the main window's tiles
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$(drops_window)" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  xdotool mousemove $((X + 14 + 34 + 76 * $1)) $((Y + 82)) click 1
}
# The setup's "Start recording" button, at the foot of the main window.
click_start_recording() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$(drops_window)" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  xdotool mousemove $((X + WIDTH / 2 - 49)) $((Y + HEIGHT - 28)) click 1
}
panel_window() { window_named '^Kivra Recording Controls$'; }
# mean_rgb <png> <x> <y> <w> <h>: the area's mean colour, "r g b".
mean_rgb() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -scale '1x1!' -depth 8 rgb:- | od -An -tu1 | xargs
}
# near_rgb <"r g b"> <"r g b"> <tolerance>: every channel within the tolerance.
near_rgb() {
  local a b
  read -r -a a <<<"$1"
  read -r -a b <<<"$2"
  for i in 0 1 2; do
    [ "${a[$i]:-999}" -ge $((b[i] - $3)) ] && [ "${a[$i]:-999}" -le $((b[i] + $3)) ] || return 1
  done
}
# notices: how many the test's notification server got; notice <n>: the n-th.
notices() { cat "$work/notices" 2>/dev/null | grep -c .; }
notice() { sed -n "${1}p" "$work/notices"; }

n=0
uploads=0
for kivra_windows in false true; do
  n=$((n + 1))
  what="Record Kivra windows $kivra_windows"
  set_default RecordKivraWindowsEnabled "$kivra_windows"
  check "$what: kivra starts" start_app
  [ "$n" -eq 1 ] && sign_in_by_address
  check "$what: the drops list is shown" wait_for 20 logged "[main window] the drops list is shown"
  sleep 1
  shown || click_status_item
  check "$what: the main window shows" wait_for 15 shown
  click_tile 0
  check "$what: the Record tile opens the setup" wait_for 10 sh -c \
    "[ \$(cat '$logs'/kivra-*.log | grep -cF '[main window] recording setup shown') -ge 1 ]"
  sleep 1
  shot "own-windows-setup-$n"
  # A click before the setup is laid out and ready reaches nothing (or a
  # disabled button): it is made again until the setup took one.
  clicks=$(count_logged '[recording setup] Start recording clicked (enabled: true)')
  for attempt in 1 2 3 4 5 6; do
    click_start_recording
    wait_for 10 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[recording setup] Start recording clicked (enabled: true)') -gt $clicks ]" && break
  done
  check "$what: Start recording starts it" wait_for 60 recordings_started "$n"
  check "$what: the control panel is on the screen" wait_for 10 sh -c "xdotool search --onlyvisible --name '^Kivra Recording Controls\$' >/dev/null"
  if [ "$n" -eq 1 ]; then
    before=$(notices)
    echo "uploaded while recording" >"$work/while-recording.txt"
    timeout 20 "$kivra" --upload "$work/while-recording.txt" >/dev/null 2>&1
    uploads=$((uploads + 1))
    check "an upload during the recording tells the user" wait_for 60 sh -c "[ \$(grep -c . '$work/notices' 2>/dev/null) -gt $before ]"
    check "... without a sound, as the computer's sound is recorded ($(notice $((before + 1)) | head -c 400))" \
      sh -c "sed -n '$((before + 1))p' '$work/notices' | grep -qF '\"suppress-sound\":true'"
  fi
  sleep 4
  shot "own-windows-recording-$n"
  eval "$(xdotool getwindowgeometry --shell "$(panel_window)" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  px=$X py=$Y pw=$WIDTH ph=$HEIGHT
  rgb="$(mean_rgb "$work/own-windows-recording-$n.png" "$px" "$py" "$pw" "$ph")"
  check "$what: the panel is on the screen ($rgb, desktop $desk_rgb)" eval "! near_rgb '$rgb' '$desk_rgb' 12"
  xdotool key --clearmodifiers super+shift+6
  check "$what: the record key finishes it" wait_for 15 recordings_finished "$n"
  expect_recording $((n + uploads)) vi "$what" "$work/own$n.mp4"
  IFS=, read -r vw vh < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$work/own$n.mp4")
  # The movie is the screen scaled to its size.
  sx=$(awk -v a="$px" -v w="$vw" 'BEGIN { printf "%d", a * w / 1280 + 2 }')
  sy=$(awk -v a="$py" -v h="$vh" 'BEGIN { printf "%d", a * h / 800 + 2 }')
  sw=$(awk -v a="$pw" -v w="$vw" 'BEGIN { printf "%d", a * w / 1280 - 4 }')
  sh_=$(awk -v a="$ph" -v h="$vh" 'BEGIN { printf "%d", a * h / 800 - 4 }')
  for at in 0.5 2 3.5; do
    ffmpeg -v error -y -ss "$at" -i "$work/own$n.mp4" -frames:v 1 "$work/frame-$n-$at.png"
    rgb="$(mean_rgb "$work/frame-$n-$at.png" "$sx" "$sy" "$sw" "$sh_")"
    if [ "$kivra_windows" = false ]; then
      check "$what: at ${at} s the panel's place shows the desktop ($rgb, desktop $desk_rgb)" near_rgb "$rgb" "$desk_rgb" 12
    else
      check "$what: at ${at} s the panel shows ($rgb, desktop $desk_rgb)" eval "! near_rgb '$rgb' '$desk_rgb' 12"
    fi
  done
  [ -n "${KIVRA_TEST_SHOTS:-}" ] && cp "$work/frame-$n-2.png" "$KIVRA_TEST_SHOTS/own-windows-frame-$n.png"
  check "$what: kivra stops" stop_app
done

# After the recording, an upload's notice has its sound again.
check "kivra starts again" start_app
before=$(notices)
echo "uploaded after recording" >"$work/after-recording.txt"
timeout 20 "$kivra" --upload "$work/after-recording.txt" >/dev/null 2>&1
check "an upload after the recording tells the user" wait_for 60 sh -c "[ \$(grep -c . '$work/notices' 2>/dev/null) -gt $before ]"
check "... with its sound ($(notice $((before + 1)) | head -c 400))" \
  sh -c "sed -n '$((before + 1))p' '$work/notices' | grep -qE '\"sound-(name|file)\"'"
check "kivra stops" stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- notices"; tail -5 "$work/notices"
  echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -i "record\|\[re\]\|upload\|notif" | grep -v "mic gap" | tail -80
  exit 1
fi
