#!/usr/bin/env bash
# The main window's Record tile under Xvfb: a click opens the recording setup
# inside the window (it used to do nothing) and the window stays up with it.
# While the setup shows, a microphone plugged in is listed within 2 s and goes
# when plugged out; the sound settings button starts the desktop's sound
# settings (a stand-in on the PATH). On a nearly full disk, Start recording
# warns first; "OK" starts the recording.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
. "$(dirname "$0")/recording.sh"
kivra="$1"
begin_test service pulse_pid

start_with_new_user
start_pulse
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "pavucontrol $*" >> "%s/sound-settings"\n' "$work" >"$work/bin/pavucontrol"
chmod +x "$work/bin/pavucontrol"
export PATH="$work/bin:$PATH"
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true

free_space_gb=6
check "kivra starts" start_app
sign_in_by_address
check "the drops list is shown" wait_for 15 logged "[main window] the drops list is shown"
check "a click on the status item shows the drops" show_drops_window

# The Record tile: the first of the row.
# (The window can hide again as the sign-in page closes: shown again and
# clicked again until the setup opens.)
for _ in 1 2 3; do
  show_drops_window
  click_tile 0
  wait_for 10 logged "[main window] recording setup shown" && break
done
check "the Record tile runs its action" wait_for 10 logged "[actions] record chosen"
check "the Record tile opens the recording setup" wait_for 10 logged "[main window] recording setup shown"
check "the setup has something to show" test "$(count_logged '[main window] no recording setup to show')" -eq 0
sleep 1
shot record-setup
check "the main window stays up with the setup" shown

# microphones_listed <text>: the setup's last list of microphones holds it.
microphones_listed() { cat "$logs"/kivra-*.log | grep -F '[recording setup] microphones:' | tail -n 1 | grep -qF "$1"; }
microphones_without() { ! microphones_listed "$1"; }
check "the setup lists the test's microphone" wait_for 10 microphones_listed "Kivra Test Microphone"
module=$(pactl load-module module-null-source source_name=usb_mic description=USB_Mic)
check "a microphone plugged in is listed within 2 s" wait_for 2 microphones_listed USB_Mic
shot record-setup-plugged-in
pactl unload-module "$module"
check "... and goes from the list when plugged out" wait_for 2 microphones_without USB_Mic

# The sound settings button, clicked where the setup says it is.
sound_settings_started() { grep -q '^pavucontrol' "$work/sound-settings" 2>/dev/null; }
sound_button_known() { [ -n "$(setup_button_place 'Sound settings')" ]; }
check "the setup says where its sound settings button is" wait_for 10 sound_button_known
check "the sound settings button is clicked" click_setup_button "Sound settings"
check "... and starts the desktop's sound settings" wait_for 10 sound_settings_started

# On a nearly full disk (start_app gave kivra 6 GB free), Start recording
# warns first and starts nothing; its "OK" starts the recording, and the
# record key finishes it into a drop.
# (The microphone hears a tone: a silent one would be asked about first.)
play_tone mic 440
check "the setup's Start recording button takes clicks" wait_for 30 start_button_ready 0
check "the setup took the Start recording click" press_start_recording
check "a nearly full disk: the start warns first" wait_for 15 logged "[alert] shown: Low Disk Space"
check "... in an alert on the screen" wait_for 10 alert_shown
shot record-setup-low-disk
check "... and nothing records yet" test "$(count_logged '[recorder] first video buffer')" -eq 0
check "OK is clicked" click_ok "$(alert_windows | head -n 1)"
check "... and the alert goes" wait_for 10 no_alert
check "OK starts the recording" wait_for 60 recordings_started 1
check "the record key is taken" press_record_key
check "the record key finishes it" wait_for 60 recordings_finished 1
expect_recording 1 vi "the recording after the warning" "$work/low-disk.mp4"
check "... a movie" is_mp4 "$work/low-disk.mp4"
stop_tones

stop_app
check_exit_code

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
