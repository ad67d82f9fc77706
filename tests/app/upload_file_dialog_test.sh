#!/usr/bin/env bash
# "Upload a file" (Ctrl+Alt+U) under Xvfb against the local service, as a user
# meets it: the dialog is titled "Upload File" and opens in the home folder,
# not the folder kivra was started from; a file chosen there is uploaded; the
# next time it opens in the folder used last. An empty file chosen there is
# refused: an alert names it, and the service gets no new drop.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
kivra="$1"
begin_test service

start_with_new_user
mkdir -p "$work/started-here" "$HOME/Pictures/trip"
# The same name in the start folder would be uploaded if the dialog opened there.
printf 'from the start folder\n' >"$work/started-here/report.txt"
printf 'from the home folder\n' >"$HOME/report.txt"
printf 'from the trip folder\n' >"$HOME/Pictures/trip/later.txt"
: >"$HOME/Pictures/trip/empty.txt"
cd "$work/started-here" || exit 1

check "kivra starts" start_app
sign_in_by_address
check "the drops list is shown" wait_for 15 logged "[main window] the drops list is shown"
sleep 1

dialog() { window_named '^Upload File$'; }
dialog_shown() { [ -n "$(dialog)" ]; }
dialog_gone() { [ -z "$(dialog)" ]; }
stored_last() { [ "$(save_last_drop "$work/last" && cat "$work/last")" = "$1" ]; }
# choose <name or path>: types it into the dialog's file name field and confirms.
choose() {
  local window; window="$(dialog)"
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.5
  xdotool type --delay 20 "$1"
  xdotool key Return
}

xdotool key --clearmodifiers ctrl+alt+u
check "Ctrl+Alt+U opens the Upload File dialog" wait_for 15 dialog_shown
import -window root "$work/dialog.png"
choose report.txt
check "the dialog closes" wait_for 10 dialog_gone
check "the file of the home folder is uploaded" wait_for 30 has_drops 1
check "with its content" stored_last "from the home folder"

# A file from another folder; the next opening starts there.
xdotool key --clearmodifiers ctrl+alt+u
check "the dialog opens again" wait_for 15 dialog_shown
choose "$HOME/Pictures/trip/later.txt"
check "the file from the other folder is uploaded" wait_for 30 has_drops 2
check "with its content" stored_last "from the trip folder"
xdotool key --clearmodifiers ctrl+alt+u
check "the dialog opens a third time" wait_for 15 dialog_shown
choose later.txt
check "it opened in the folder used last" wait_for 30 has_drops 3
check "with that folder's file" stored_last "from the trip folder"

xdotool key --clearmodifiers ctrl+alt+u
check "the dialog opens a fourth time" wait_for 15 dialog_shown
choose empty.txt
check "an empty file is refused with an alert that says so" \
  wait_for 15 logged "[alert] shown: Upload failed"
check "the alert names the file and why" logged "empty.txt is empty (0 bytes), so there is nothing to upload."
check "an alert is on screen" wait_for 10 alert_shown
import -window root "$work/empty-file.png"
alert="$(alert_windows | head -n 1)"
timeout 5 xdotool windowfocus --sync "$alert" 2>/dev/null; xdotool key Return
check "the alert is answered" wait_for 10 no_alert
check "still three drops ($(drop_count))" test "$(drop_count)" -eq 3

stop_app
check_exit_code
[ -n "${KIVRA_TEST_SHOTS:-}" ] && cp "$work"/*.png "$KIVRA_TEST_SHOTS"/ 2>/dev/null
if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
