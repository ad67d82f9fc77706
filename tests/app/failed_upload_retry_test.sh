#!/usr/bin/env bash
# A failed upload and its retry under Xvfb against the local service, as a
# user meets them: the service refuses a file once; the list shows it failed,
# the RETRY banner comes up and the one-time "Your failed uploads are safe"
# message says where to retry, beside the "Upload failed" alert with its own
# Retry. A click on RETRY uploads it: the drop is made, and the banner, the
# message and the alert go and stay gone. A file the service then refuses
# (413, over the plan's size) is told in the service's words only, in one alert
# without Retry: no copy in
# the failed-uploads folder, no RETRY banner, no alert with a Retry, no failed
# row, and the file stays where it was.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/failed_uploads.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test server service

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_local_service
new_user

check "kivra starts" start_app
sign_in_by_address
check "the drops list is shown" wait_for 15 logged "[main window] the drops list is shown"
sleep 1
shown || click_status_item
check "the window shows" wait_for 10 shown

# The service refuses the next drop.
fail_next '{"path": "/api/v4/items", "method": "POST", "status": 503}' ||
  { echo "FAILED: the fault was not queued"; exit 1; }
printf 'notes for later\n' >"$work/notes.txt"
check "the file is handed to kivra" timeout 20 "$kivra" "$work/notes.txt"
check "the upload fails" wait_for 30 logged "[upload controller] uploadDidFail"
check "the failed-uploads message shows" wait_for 15 message_shown
check "the failure alert shows" wait_for 15 alert_shown
message="$(window_named '^Your failed uploads are safe$')"
shot message
shown || click_status_item
check "the RETRY banner shows" wait_for 15 banner_shown
check "nothing was uploaded" test "$(drop_count)" -eq 0

# RETRY, as the message says.
click_retry_banner
check "the retry uploads the file" wait_for 30 has_drops 1
check "the banner goes" wait_for 10 banner_gone
check "the message goes" wait_for 10 message_gone
check "the failure alert goes" wait_for 10 no_alert
# The list looks again 2 s after its drops change: nothing failed is found.
sleep 4
check "the banner stays gone" banner_gone
check "the message stays gone" message_gone
check "the failure alert stays gone" no_alert
check "the alert was taken down, not answered" logged "[alert] upload failure taken down"
shot after

# The service refuses the next file for good.
fail_next '{"path": "/api/v4/items", "method": "POST", "status": 413,
  "body": {"message": "File is larger than your plan allows"}}' ||
  { echo "FAILED: the refusal was not queued"; exit 1; }
head -c 300000 /dev/urandom >"$work/big.mov"
cp "$work/big.mov" "$work/big-before.mov"
failed_folder="$(find "$XDG_DATA_HOME" -type d -name 'Kivra Failed Uploads' | head -n 1)"
check "the failed-uploads folder is known (${failed_folder:-none})" test -d "$failed_folder"
check "the refused file is handed to kivra" timeout 20 "$kivra" "$work/big.mov"
check "the upload is refused" wait_for 30 sh -c \
  "[ \$(cat '$logs'/kivra-*.log | grep -cF '[upload controller] uploadDidFail') -ge 2 ]"
check "the refusal is told in the service's words" wait_for 15 logged "[alert] shown: File is larger than your plan allows"
# The list looks again 2 s after its drops change; a staged copy would be
# found and bring the banner back by then.
sleep 4
shot refused
check "no copy is kept to retry" sh -c "[ -z \"\$(ls -A '$failed_folder')\" ]"
check "not staged, by the log" logged "[fu] Not staging refused upload for retry: big.mov"
check "no RETRY banner for the refused file" banner_gone
check "one alert only, the refusal's" test "$(alert_windows | wc -l)" -eq 1
check "no Retry was offered" sh -c "! grep -hF '[upload] failure notice' '$logs'/kivra-*.log | grep -qF 'big.mov'"
check "the file stays where it was, unchanged" cmp -s "$work/big.mov" "$work/big-before.mov"
check "still one drop" test "$(drop_count)" -eq 1


stop_app
check_exit_code
[ -n "${KIVRA_TEST_SHOTS:-}" ] && cp "$work"/*.png "$KIVRA_TEST_SHOTS"/ 2>/dev/null
if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
