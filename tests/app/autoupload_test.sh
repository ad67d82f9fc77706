#!/usr/bin/env bash
# Automatic upload of screenshots in the whole application, under Xvfb with a
# D-Bus session and an account of the local service: with the setting off,
# kivra watches the screenshot folder from its launch and again after the
# sign-in; with the setting on and a folder stored, a restart runs the monitor
# instead, a new screenshot in the folder goes up once and other files do not.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
new_user '{"plan_code": "pro"}'
folder="$HOME/Pictures/Screenshots"
mkdir -p "$folder"
convert -size 16x16 xc:red "$folder/Screenshot from 2026-12-01 09-00-00.png"

check "kivra starts" start_app
check "it watches the screenshot folder from the launch" \
  wait_for 10 logged "[autoupload] monitoring for screenshots started in $folder (1 existing entries)"
sign_in_by_address
check "and again after the sign-in ($(count_logged '[autoupload] monitoring for screenshots started') starts)" \
  wait_for 10 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[autoupload] monitoring for screenshots started') -ge 2 ]"
stop_app
check_exit_code

# On, with the folder stored (a plain path, as the settings keep it).
set_default autouploadScreenshots true
set_default shouldShowAutoUploadPrompt3.8.2 false
set_default screenshotsURL "{\"\$data\": \"$(printf '%s' "$folder" | base64 -w0)\"}"
rm -f "$logs"/kivra-*.log
check "kivra starts again" start_app
check "the monitor runs on the stored folder" wait_for 10 logged "[autoupload] uploading new screenshots saved in $folder"
check "and the offer does not listen" \
  logged "[autoupload] not monitoring for screenshots: auto-upload is on or the prompt was already answered"
before=$(drop_count)
convert -size 32x16 xc:blue "$folder/Screenshot from 2026-12-16 10-00-00.png"
check "a new screenshot goes up" wait_for 30 has_drops $((before + 1))
check "as a screenshot of the folder" logged "[autoupload] uploading new screenshot Screenshot from 2026-12-16 10-00-00.png"
convert -size 16x16 xc:green "$folder/holiday.png"
mkdir -p "$folder/sub"
convert -size 16x16 xc:green "$folder/sub/Screenshot in a subfolder.png"
touch "$folder/Screenshot from 2026-12-01 09-00-00.png"
sleep 3
check "nothing else went up ($(drop_count) drops)" test "$(drop_count)" -eq $((before + 1))

stop_app
check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
