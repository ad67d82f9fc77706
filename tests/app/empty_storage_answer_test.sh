#!/usr/bin/env bash
# An object store that answers a form upload with 201 and an empty body (no
# object key, no ETag), under Xvfb against the local service: the upload is
# not taken for a success. The drop ends as a failed upload: the failure
# alert, the "Your failed uploads are safe" message and the RETRY banner come
# up, a copy waits in the failed-uploads folder, and the service was never
# told the drop is finished. A click on RETRY, as the message says, uploads it
# again; the store answers as usual this time and the drop is stored, its
# bytes those of the file.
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

# A finished video opens in the browser: the test's own, which notes the address.
printf '#!/bin/sh\necho "$1" >>"%s/opened"\n' "$work" >"$work/browser"
chmod +x "$work/browser"
export BROWSER="$work/browser"
check "kivra starts" start_app
sign_in_by_address
check "the drops list is shown" wait_for 15 logged "[main window] the drops list is shown"
sleep 1
shown || click_status_item
check "the window shows" wait_for 10 shown

completions() {
  node -e '
    fetch(process.argv[1] + "/__test/requests?method=PUT").then(r => r.json())
      .then(j => console.log(j.requests.filter(q => q.path.endsWith("/upload_complete")).length));' "$api"
}

queue_fault s3-empty-answer '{"status": 201}' || { echo "FAILED: the fault was not queued"; exit 1; }
head -c 200000 /dev/urandom >"$work/clip.mov"
check "the file is handed to kivra" timeout 20 "$kivra" "$work/clip.mov"
check "the upload fails" wait_for 30 logged "[upload controller] uploadDidFail"
check "the answer is told apart from a success" logged "[s3] storage answer without object key or ETag"
check "no success is logged" sh -c "! grep -qsF '[s3] upload succeeded' '$logs'/kivra-*.log"
check "the store's answer was not asked again" sh -c "! grep -qsF '[s3] upload retry' '$logs'/kivra-*.log || grep -qsF '[s3] upload retry canceled' '$logs'/kivra-*.log"
check "the failed-uploads message shows" wait_for 15 message_shown
check "the failure alert shows" wait_for 15 alert_shown
shot failed
shown || click_status_item
check "the RETRY banner shows" wait_for 15 banner_shown
check "nothing was stored as a drop" test "$(drop_count)" -eq 0
check "the service was never told it is finished" test "$(completions)" -eq 0
failed_folder="$(find "$XDG_DATA_HOME" -type d -name 'Kivra Failed Uploads' | head -n 1)"
failed_copy_kept() {
  [ -n "$failed_folder" ] && find "$failed_folder" -type f -exec cmp -s {} "$work/clip.mov" \; -print | grep -q .
}
check "a copy waits in the failed-uploads folder" failed_copy_kept

# RETRY, as the message says.
click_retry_banner
check "the retry stores the file" wait_for 30 has_drops 1
check "the banner goes" wait_for 10 banner_gone
check "the message goes" wait_for 10 message_gone
check "the failure alert goes" wait_for 10 no_alert
save_last_drop "$work/stored.mov"
check "the stored drop holds the file" cmp -s "$work/stored.mov" "$work/clip.mov"
check "one drop" test "$(drop_count)" -eq 1
check "the service was told once it is finished" test "$(completions)" -eq 1
shot after

stop_app
check_exit_code
[ -n "${KIVRA_TEST_SHOTS:-}" ] && cp "$work"/*.png "$KIVRA_TEST_SHOTS"/ 2>/dev/null
if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
