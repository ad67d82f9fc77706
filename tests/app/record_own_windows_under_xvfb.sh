#!/usr/bin/env bash
# Kivra's own windows and sounds in a recording, under Xvfb (with Composite)
# and a sound server of our own, from the main window's Record tile as a user
# starts a full-screen recording with the control panel on the screen:
# - with "Record Kivra windows" off, no frame of the movie shows the panel: its
#   place shows the desktop behind it; with the setting on, the panel shows;
#   the status item, with the recording's time, shows either way;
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

# The desktop: one colour over the whole screen, below every other window, in
# a window that does nothing when clicked (a click of the test that meets it,
# when the main window hid just before, changes nothing on the screen).
desk_rgb="51 102 170"
ffplay -v error -an -nostats -f lavfi -i 'color=c=0x3366aa:s=1280x800:r=2' -noborder -left 0 -top 0 \
  -window_title kivra-test-desktop &
desktop=$!
wait_for 10 sh -c "xdotool search --onlyvisible --name '^kivra-test-desktop\$' >/dev/null"

panel_window() { window_named '^Kivra Recording Controls$'; }
# differs_rgb <"r g b"> <"r g b"> <tolerance>: a colour was read, and some
# channel is off by more than the tolerance.
differs_rgb() { [ -n "$1" ] && ! near_rgb "$1" "$2" "$3"; }
# notices: how many the test's notification server got; upload_notice_after
# <n>: the first notice of an upload after the n-th notice (other notices, late
# on a loaded machine, may come between).
notices() { cat "$work/notices" 2>/dev/null | grep -c .; }
upload_words='(Ctrl+V to paste)'
upload_notice_after() { tail -n +$(($1 + 1)) "$work/notices" 2>/dev/null | grep -F "$upload_words" | head -n 1 | grep .; }
upload_notice_has() { upload_notice_after "$1" | grep -qE -- "$2"; }
# hand_over_upload <file>: a second kivra hands the file to the running one.
# (Its answer is not the point: the notice is.)
hand_over_upload() { timeout 60 "$kivra" --upload "$1" >/dev/null 2>&1 || true; }
# recorded_for <seconds> <n>: the n-th recording has run that long.
recorded_for() {
  local start
  start="$(log_time '[re] first video buffer' "$2")"
  [ -n "$start" ] && awk -v s="$start" -v now="$(date +%s.%N)" -v d="$1" 'BEGIN { exit !(now - s >= d) }'
}

n=0
uploads=0
for kivra_windows in false true; do
  n=$((n + 1))
  what="Record Kivra windows $kivra_windows"
  set_default RecordKivraWindowsEnabled "$kivra_windows"
  check "$what: kivra starts" start_app
  [ "$n" -eq 1 ] && sign_in_by_address
  check "$what: the drops list is shown" wait_for 20 logged "[main window] the drops list is shown"
  # The main window may come up by itself; else a click on the status item
  # shows it (and a second one when the first met a window just shown). It
  # can also hide again as the sign-in page closes and takes the focus away:
  # the tile is clicked again, on a window shown again, until the setup opens.
  setups=$(count_logged '[main window] recording setup shown')
  places=$(count_logged '[recording setup] Start recording button at')
  for _ in 1 2 3; do
    show_drops_window
    click_tile 0
    wait_for 10 setup_opened "$setups" && break
  done
  check "$what: the Record tile opens the setup" setup_opened "$setups"
  check "$what: the setup's Start recording button takes clicks" wait_for 30 start_button_ready "$places"
  shot "own-windows-setup-$n"
  # Clicked where the setup says its button is, again only when the setup
  # did not take the click (it says so).
  check "$what: the setup took the Start recording click" press_start_recording
  check "$what: Start recording starts it" wait_for 60 recordings_started "$n"
  check "$what: the control panel is on the screen" wait_for 30 sh -c "xdotool search --onlyvisible --name '^Kivra Recording Controls\$' >/dev/null"
  if [ "$n" -eq 1 ]; then
    before=$(notices)
    echo "uploaded while recording" >"$work/while-recording.txt"
    hand_over_upload "$work/while-recording.txt"
    uploads=$((uploads + 1))
    check "an upload during the recording tells the user" wait_for 60 upload_notice_has "$before" .
    check "... without a sound, as the computer's sound is recorded ($(upload_notice_after "$before" | head -c 400))" \
      upload_notice_has "$before" '"suppress-sound":true'
  fi
  # Four seconds of the recording, at least, for the frames looked at below.
  wait_for 60 recorded_for 4.2 "$n"
  shot "own-windows-recording-$n"
  X=0 Y=0 WIDTH=0 HEIGHT=0
  check "$what: the control panel's place is known" geometry_of "$(panel_window)"
  px=$X py=$Y pw=$WIDTH ph=$HEIGHT
  rgb="$(mean_rgb "$work/own-windows-recording-$n.png" "$px" "$py" "$pw" "$ph")"
  check "$what: the panel is on the screen ($rgb, desktop $desk_rgb)" differs_rgb "$rgb" "$desk_rgb" 12
  # The status item (its time) stays in every recording.
  X=0 Y=0 WIDTH=0 HEIGHT=0
  check "$what: the status item's place is known" geometry_of "$(status_item)"
  ix=$X iy=$Y iw=$WIDTH ih=$HEIGHT
  check "$what: the record key is taken" press_record_key
  check "$what: the record key finishes it" wait_for 60 recordings_finished "$n"
  expect_recording $((n + uploads)) vi "$what" "$work/own$n.mp4"
  IFS=, read -r vw vh < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$work/own$n.mp4")
  # The movie is the screen scaled to its size.
  sx=$(awk -v a="$px" -v w="$vw" 'BEGIN { printf "%d", a * w / 1280 + 2 }')
  sy=$(awk -v a="$py" -v h="$vh" 'BEGIN { printf "%d", a * h / 800 + 2 }')
  sw=$(awk -v a="$pw" -v w="$vw" 'BEGIN { printf "%d", a * w / 1280 - 4 }')
  sh_=$(awk -v a="$ph" -v h="$vh" 'BEGIN { printf "%d", a * h / 800 - 4 }')
  read -r isx isy isw ish < <(awk -v x="$ix" -v y="$iy" -v w="$iw" -v h="$ih" -v vw="$vw" -v vh="$vh" \
    'BEGIN { printf "%d %d %d %d\n", x * vw / 1280 + 1, y * vh / 800 + 1, w * vw / 1280 - 2, h * vh / 800 - 2 }')
  for at in 0.5 2 3.5; do
    ffmpeg -v error -y -ss "$at" -i "$work/own$n.mp4" -frames:v 1 "$work/frame-$n-$at.png"
    rgb="$(mean_rgb "$work/frame-$n-$at.png" "$isx" "$isy" "$isw" "$ish")"
    check "$what: at ${at} s the status item shows ($rgb, desktop $desk_rgb)" differs_rgb "$rgb" "$desk_rgb" 12
    rgb="$(mean_rgb "$work/frame-$n-$at.png" "$sx" "$sy" "$sw" "$sh_")"
    if [ "$kivra_windows" = false ]; then
      check "$what: at ${at} s the panel's place shows the desktop ($rgb, desktop $desk_rgb)" near_rgb "$rgb" "$desk_rgb" 12
    else
      check "$what: at ${at} s the panel shows ($rgb, desktop $desk_rgb)" differs_rgb "$rgb" "$desk_rgb" 12
    fi
  done
  [ -n "${KIVRA_TEST_SHOTS:-}" ] && cp "$work/frame-$n-2.png" "$KIVRA_TEST_SHOTS/own-windows-frame-$n.png"
  check "$what: kivra stops" stop_app
done

# After the recording, an upload's notice has its sound again.
check "kivra starts again" start_app
before=$(notices)
echo "uploaded after recording" >"$work/after-recording.txt"
hand_over_upload "$work/after-recording.txt"
check "an upload after the recording tells the user" wait_for 60 upload_notice_has "$before" .
check "... with its sound ($(upload_notice_after "$before" | head -c 400))" \
  upload_notice_has "$before" '"sound-(name|file)"'
check "kivra stops" stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- notices"; tail -5 "$work/notices"
  echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -i "record\|\[re\]\|upload\|notif" | grep -v "mic gap" | tail -80
  exit 1
fi
